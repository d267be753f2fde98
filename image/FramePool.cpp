/*
 * Keeps a per-thread chain of pools. Each new pool becomes its thread's installed pool and
 * reinstates the previous one when it ends, so pools have to end in the reverse order of their
 * creation.
 */
#include "image/FramePool.h"

namespace {
thread_local FramePool* installed = nullptr;
} // namespace

FramePool::FramePool() : outer_(installed) {
    installed = this;
}

FramePool::~FramePool() {
    installed = outer_;
}

void FramePool::Release() {
    kept_.reset();
    keptSamples_ = 0;
}

std::unique_ptr<std::uint16_t[]> FramePool::Take(std::size_t samples) {
    FramePool* pool = installed;
    // Only a buffer of exactly the asked size is handed out.
    if (pool == nullptr || !pool->kept_ || pool->keptSamples_ != samples)
        return nullptr;
    pool->keptSamples_ = 0;
    return std::move(pool->kept_);
}

void FramePool::Give(std::unique_ptr<std::uint16_t[]> buffer, std::size_t samples) {
    FramePool* pool = installed;
    if (pool == nullptr || pool->kept_ || !buffer)
        return; // freed here
    pool->kept_ = std::move(buffer);
    pool->keptSamples_ = samples;
}
