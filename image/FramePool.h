#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// While it lives, the sample buffer of a 16-bit image that the creating thread
// destroys is kept for that thread's next image of the same size, so the steps
// of one capture's processing write into memory that is already mapped (the
// Windows heap maps every large block afresh, and each first write of a page
// faults). It keeps one buffer at most and frees it when it ends or is released.
class FramePool {
public:
    FramePool();
    ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Frees the kept buffer; before a frame-sized allocation the pool cannot serve.
    void Release();

    // The calling thread's kept buffer of exactly samples samples; null when none.
    static std::unique_ptr<std::uint16_t[]> Take(std::size_t samples);
    // Kept by the calling thread's pool when it has room; freed otherwise.
    static void Give(std::unique_ptr<std::uint16_t[]> buffer, std::size_t samples);

private:
    std::unique_ptr<std::uint16_t[]> kept_;
    std::size_t keptSamples_ = 0;
    FramePool* outer_;
};
