/*
 * Allocates, copies and frees the sample buffer of a raw frame, whose lines are stride bytes of
 * 16-bit samples, so a buffer holds stride / 2 samples per line times height. Allocate checks the
 * size, reuses the old buffer when the sample count matches, and sets the new dimensions only once
 * memory is in hand.
 */
#include "hardware/RawFrame.h"

#include <algorithm>
#include <new>

namespace {
// Far beyond any sensor, small enough that stride x height stays addressable.
constexpr std::uint32_t kMaxSide = 16384;
} // namespace

namespace {
std::size_t SamplesOf(std::int32_t stride, std::int32_t height) {
    // Stride counts bytes, two per sample. For example, width 1001 gives stride 2004, so 1002
    // samples per line with one padding sample.
    return static_cast<std::size_t>(stride / 2) * static_cast<std::size_t>(height);
}
} // namespace

bool RawFrame::Allocate(std::uint32_t newWidth, std::int32_t newHeight, std::int32_t newResolutionX,
                        std::int32_t newResolutionY) {
    // Both sides must lie in 1 to kMaxSide. Anything else leaves the frame empty.
    if (newWidth == 0 || newHeight <= 0 || newWidth > kMaxSide ||
        static_cast<std::uint32_t>(newHeight) > kMaxSide) {
        Release();
        return false;
    }
    std::int32_t newStride = StrideFor(newWidth);
    std::size_t samples = SamplesOf(newStride, newHeight);
    // Reuse compares sample counts, not shapes. A 100 x 200 frame and a 200 x 100 frame both hold
    // 20000 samples, so one reuses the other's buffer.
    if (pixels && SamplesOf(stride, height) == samples) {
        std::fill_n(pixels.get(), samples, 0);
    } else {
        Release();
        // The trailing () zero-fills the new buffer. With nothrow, a failed allocation yields null
        // instead of throwing.
        pixels.reset(new (std::nothrow) std::uint16_t[samples]());
    }
    // After a failed allocation, Release has already run, so width, height and stride are zero.
    if (!pixels)
        return false;
    width = newWidth;
    height = newHeight;
    stride = newStride;
    resolutionX = newResolutionX;
    resolutionY = newResolutionY;
    return true;
}

std::unique_ptr<RawFrame> RawFrame::Clone() const {
    // A frame without pixels clones to null, not to an empty frame.
    if (!pixels)
        return nullptr;
    const std::size_t samples = SamplesOf(stride, height);
    auto copy = std::make_unique<RawFrame>();
    copy->pixels.reset(new (std::nothrow) std::uint16_t[samples]); // every sample is copied
    if (!copy->pixels)
        return nullptr;
    std::copy_n(pixels.get(), samples, copy->pixels.get());
    copy->width = width;
    copy->height = height;
    copy->stride = stride;
    copy->resolutionX = resolutionX;
    copy->resolutionY = resolutionY;
    return copy;
}

void RawFrame::Release() {
    // The resolution fields keep their values.
    pixels.reset();
    width = 0;
    height = 0;
    stride = 0;
}
