/*
 * Loads shared objects with dlopen, looks up their symbols with dlsym and locates the module's own
 * directory with dladdr. SharedObject closes its handle on destruction unless KeepLoaded has been
 * called.
 */
#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <unistd.h>


namespace platform {

namespace {

class SharedObject : public DynamicLibrary {
public:
    explicit SharedObject(void* handle) : handle_(handle) {}
    ~SharedObject() override {
        if (handle_ != nullptr)
            dlclose(handle_);
    }
    void* Symbol(const std::string& name) const override { return dlsym(handle_, name.c_str()); }
    // With the handle cleared, the destructor skips dlclose and the library stays loaded for the
    // rest of the process.
    void KeepLoaded() override { handle_ = nullptr; }

private:
    void* handle_;
};

bool IsReadableFile(const std::string& path) {
    return access(path.c_str(), R_OK) == 0;
}

} // namespace

std::string ModuleDirectory() {
    Dl_info info{};
    // The address of this function lies inside this module, so dladdr reports the file of the
    // module that holds it.
    if (dladdr(reinterpret_cast<void*>(&ModuleDirectory), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const std::size_t separator = path.find_last_of('/');
    // For "/opt/app/libx.so" the result is "/opt/app"; a bare "libx.so" without any slash gives
    // ".".
    return separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

// Natively there is no system folder of the product's libraries.
std::string FindLibraryFile(const std::string& directory, const std::string& fileName) {
    const std::string path = directory + "/" + fileName;
    // An empty directory gives an empty result even though "/fileName" was built above.
    return !directory.empty() && IsReadableFile(path) ? path : std::string();
}

std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load, so missing ones fail here instead of at first call;
    // RTLD_LOCAL keeps its symbols out of later lookups by other libraries.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    return std::make_unique<SharedObject>(handle);
}

} // namespace platform
