#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Which of its four functions the library exports.
struct EnhancementFunctions {
    bool init = false;
    bool processPreview = false;
    bool processImage = false;
    bool close = false;
};

// 16-bit samples as the library's bitmaps hold them: bottom-up rows of an even
// number of samples (a pitch of whole double words).
struct Samples16 {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t xPpm = 0;
    std::int32_t yPpm = 0;
    std::vector<std::uint16_t> samples;

    static std::size_t PitchOf(std::uint32_t width) { return (std::size_t{width} + 1) / 2 * 2; }
    std::size_t Pitch() const { return PitchOf(width); }
};

// Someone else's samples: width of each of height rows, stride samples apart.
struct SamplesView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t xPpm = 0;
    std::int32_t yPpm = 0;
    const std::uint16_t* pixels = nullptr;
    std::size_t stride = 0;
};

// How long the library may take: to start (load and look up its functions)
// and for each call. A library past its bound is given up for hung.
struct EnhancementBounds {
    unsigned startMilliseconds = 15000;
    unsigned callMilliseconds = 15000;
};

// The external enhancement library. Under Windows it runs in a helper process
// beside the plug-in, so a library that faults, overflows its stack or hangs
// ends that process and never the host; natively it is called in-process.
class EnhancementLibrary {
public:
    virtual ~EnhancementLibrary() = default;
    virtual EnhancementFunctions Functions() const = 0;
    // Each is false when the library failed (faulted, passed its bound, left no
    // result bitmap); Failure() then says how. Init and Close do nothing when
    // the library lacks them.
    virtual bool Init(void* window) = 0;
    virtual bool ProcessImage(const SamplesView& source, int third, int fourth,
                              Samples16& result) = 0;
    virtual bool Close() = 0;
    virtual std::string Failure() const = 0;
    // The module unloads (Windows holds its loader lock): nothing is called in
    // the library or waited for any more.
    virtual void Abandon() = 0;
};

// The library at `path`; null, with the reason in `failure`, when it cannot be loaded.
std::unique_ptr<EnhancementLibrary> LoadEnhancementLibrary(const std::string& path,
                                                           const EnhancementBounds& bounds,
                                                           std::string& failure);

} // namespace platform
