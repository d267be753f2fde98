#pragma once

#include <memory>
#include <string>

#include "platform/DynamicLibrary.h"
#include "platform/EnhancementLibrary.h"

namespace platform {

// The library loaded into this process and called directly, through bitmaps
// of the system's own kind: natively, and inside the Windows helper process.
class DirectEnhancementLibrary : public EnhancementLibrary {
public:
    static std::unique_ptr<DirectEnhancementLibrary> Load(const std::string& path,
                                                          std::string& failure);
    ~DirectEnhancementLibrary() override;

    EnhancementFunctions Functions() const override;
    bool Init(void* window) override;
    bool ProcessImage(const SamplesView& source, int third, int fourth, Samples16& result) override;
    bool Close() override;
    std::string Failure() const override { return failure_; }
    void Abandon() override;

private:
    using InitFunction = void (*)(void* window);
    using ProcessImageFunction = void (*)(void* source, void* destination, int, int);
    using CloseFunction = void (*)();

    explicit DirectEnhancementLibrary(std::unique_ptr<DynamicLibrary> module);
    void* Find(const char* plain, const char* decorated) const;
    void Forget();

    std::unique_ptr<DynamicLibrary> module_;
    InitFunction init_ = nullptr;
    void* processPreview_ = nullptr; // looked up, never called
    ProcessImageFunction processImage_ = nullptr;
    CloseFunction close_ = nullptr;
    std::string failure_;
};

} // namespace platform
