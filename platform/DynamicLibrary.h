#pragma once

#include <memory>
#include <string>

namespace platform {

// A loaded dynamic library (LoadLibraryA natively dlopen); unloaded with the object.
class DynamicLibrary {
public:
    virtual ~DynamicLibrary() = default;
    // The address of an exported name, or null.
    virtual void* Symbol(const std::string& name) const = 0;
    // The object goes without unloading the library: no loader call may run
    // while the module unloads (Windows holds its loader lock then).
    virtual void KeepLoaded() = 0;
};

// The folder of the module that holds this code (the plug-in), where the
// libraries it uses are installed.
std::string ModuleDirectory();
// The library file in `directory` or, failing that, in the system's own folder
// (Windows); never the current directory or PATH, where anyone may have put a
// file of that name. The full path found, or "" when there is none.
std::string FindLibraryFile(const std::string& directory, const std::string& fileName);
// Loads a library by path; null when it cannot be loaded.
std::unique_ptr<DynamicLibrary> LoadDynamicLibrary(const std::string& path);

} // namespace platform
