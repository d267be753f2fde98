/*
 * Loads an enhancement library into this process and calls it directly. Load opens the module, and
 * the constructor looks up each of four functions by its plain export name, then by its decorated
 * one. ProcessImage copies the caller's samples into two 16-bit bitmaps and lets the library write
 * the second. It then reads that bitmap back into Samples16. Close calls the library's Close and
 * unloads it, while Abandon keeps the module loaded. Both clear every function pointer, so
 * afterwards Functions reports none, Init does nothing and ProcessImage fails.
 */
#include "platform/DirectEnhancementLibrary.h"

#include <cstring>

#include "platform/Bitmap16.h"

namespace platform {

namespace {

// Both bitmaps deleted however the call ends; one the library deleted or kept
// selected into a device context of its own is refused quietly.
struct BitmapPair {
    BitmapHandle source = nullptr, destination = nullptr;
    ~BitmapPair() {
        DeleteBitmap(source);
        DeleteBitmap(destination);
    }
};

BitmapHandle BitmapOf(const SamplesView& samples) {
    return CreateDibSection16(samples.width, samples.height, samples.xPpm, samples.yPpm,
                              samples.pixels, samples.stride);
}

// The result as the library left it: still a 16-bit bitmap of the source's size.
bool ReadResult(BitmapHandle bitmap, const SamplesView& source, Samples16& result) {
    BitmapFormat format;
    // The library may have freed, replaced or reformatted the handle; a failed query, a depth
    // other than 16 or a changed size all refuse the result.
    if (!QueryBitmap(bitmap, format) || format.bitsPerPixel != 16 ||
        format.width != static_cast<std::int32_t>(source.width) ||
        format.height != static_cast<std::int32_t>(source.height))
        return false;
    result.width = source.width;
    result.height = source.height;
    result.xPpm = source.xPpm;
    result.yPpm = source.yPpm;
    // Pitch times height, zero-filled: width 5 gives pitch 6, so height 3 needs 18 samples, one
    // padding sample per row.
    result.samples.assign(result.Pitch() * source.height, 0);
    return ReadBitmap16(bitmap, source.width, source.height, result.samples.data());
}

} // namespace

DirectEnhancementLibrary::DirectEnhancementLibrary(std::unique_ptr<DynamicLibrary> module)
    : module_(std::move(module)) {
    // An export found under neither name stays null, which Functions then reports as absent.
    init_ = reinterpret_cast<InitFunction>(Find("Init", "?Init@@YAXPAUHWND__@@@Z"));
    processPreview_ = Find("ProcessPreview", "?ProcessPreview@@YAXPAUHBITMAP__@@0UtagRECT@@MHHE@Z");
    processImage_ = reinterpret_cast<ProcessImageFunction>(
        Find("ProcessImage", "?ProcessImage@@YAXPAUHBITMAP__@@0HH@Z"));
    close_ = reinterpret_cast<CloseFunction>(Find("Close", "?Close@@YAXXZ"));
}

DirectEnhancementLibrary::~DirectEnhancementLibrary() = default;

std::unique_ptr<DirectEnhancementLibrary> DirectEnhancementLibrary::Load(const std::string& path,
                                                                         std::string& failure) {
    std::unique_ptr<DynamicLibrary> module = LoadDynamicLibrary(path);
    if (!module) {
        failure = "the library could not be loaded from " + path;
        return nullptr;
    }
    return std::unique_ptr<DirectEnhancementLibrary>(
        new DirectEnhancementLibrary(std::move(module)));
}

void* DirectEnhancementLibrary::Find(const char* plain, const char* decorated) const {
    if (void* address = module_->Symbol(plain))
        return address;
    return module_->Symbol(decorated);
}

EnhancementFunctions DirectEnhancementLibrary::Functions() const {
    return {init_ != nullptr, processPreview_ != nullptr, processImage_ != nullptr,
            close_ != nullptr};
}

bool DirectEnhancementLibrary::Init(void* window) {
    if (init_ != nullptr)
        init_(window);
    // True even without an Init export, since a missing Init does nothing.
    return true;
}

bool DirectEnhancementLibrary::ProcessImage(const SamplesView& source, int third, int fourth,
                                            Samples16& result) {
    if (processImage_ == nullptr) {
        failure_ = "the library has no ProcessImage";
        return false;
    }
    BitmapPair bitmaps;
    bitmaps.source = BitmapOf(source);
    // The destination is also built from the source, so before the call it already has the size
    // and samples that ReadResult later checks.
    bitmaps.destination = BitmapOf(source);
    if (bitmaps.source == nullptr || bitmaps.destination == nullptr) {
        failure_ = "no bitmaps for the image";
        return false;
    }
    processImage_(bitmaps.source, bitmaps.destination, third, fourth);
    if (!ReadResult(bitmaps.destination, source, result)) {
        failure_ = "the library deleted or replaced the result bitmap";
        return false;
    }
    return true;
}

bool DirectEnhancementLibrary::Close() {
    if (close_ != nullptr)
        close_();
    // Cleared before the module goes, so no pointer into unloaded code survives.
    Forget();
    module_.reset();
    return true;
}

void DirectEnhancementLibrary::Abandon() {
    Forget();
    // module_ is already null after Close; otherwise KeepLoaded comes before the reset so
    // destroying the object does not unload the library.
    if (module_)
        module_->KeepLoaded();
    module_.reset();
}

void DirectEnhancementLibrary::Forget() {
    init_ = nullptr;
    processPreview_ = nullptr;
    processImage_ = nullptr;
    close_ = nullptr;
}

} // namespace platform
