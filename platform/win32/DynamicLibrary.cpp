/*
 * Finds, loads and frees DLLs: ModuleDirectory and FindLibraryFile choose a path, and
 * LoadDynamicLibrary loads it into a LoadedModule that frees it on destruction unless KeepLoaded
 * was called first.
 */
#include "platform/DynamicLibrary.h"

#include <windows.h>

#include "platform/win32/ThisModule.h"

namespace platform {

namespace {

class LoadedModule : public DynamicLibrary {
public:
    explicit LoadedModule(HMODULE module) : module_(module) {}
    ~LoadedModule() override {
        if (module_ != nullptr)
            FreeLibrary(module_);
    }
    void* Symbol(const std::string& name) const override {
        return reinterpret_cast<void*>(GetProcAddress(module_, name.c_str()));
    }
    // With the handle dropped the destructor frees nothing, so the module stays loaded for the
    // rest of the process.
    void KeepLoaded() override { module_ = nullptr; }

private:
    HMODULE module_;
};

bool IsFile(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string WithoutLastPart(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

} // namespace

std::string ModuleDirectory() {
    char path[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameA(ThisModule(), path, MAX_PATH);
    // A length of MAX_PATH means the path was cut off, so it is refused like a failure.
    if (length == 0 || length >= MAX_PATH)
        return {};
    return WithoutLastPart(std::string(path, length));
}

std::string FindLibraryFile(const std::string& directory, const std::string& fileName) {
    char system[MAX_PATH] = {};
    const UINT length = ::GetSystemDirectoryA(system, MAX_PATH);
    // The given directory first, then the system directory, skipping an empty folder; example:
    // "C:\app" and "x.dll" yield "C:\app\x.dll" when that names a file.
    for (const std::string& folder :
         {directory, length > 0 && length < MAX_PATH ? std::string(system, length) : ""}) {
        const std::string path = folder + "\\" + fileName;
        if (!folder.empty() && IsFile(path))
            return path;
    }
    return {};
}

// By its full path; what the library itself needs is looked for beside it first.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::string& path) {
    HMODULE module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr)
        return nullptr;
    return std::make_unique<LoadedModule>(module);
}

} // namespace platform
