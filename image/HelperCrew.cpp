/*
 * Runs one body on helper threads alongside the calling thread. ScopedCrew installs a crew in a
 * thread-local pointer, and RunHelpers uses it when it is free and large enough, or else starts a
 * crew of its own. Offer publishes the body and a number of places under the mutex and bumps the
 * run counter. Helpers take a place each, Close stops any more from starting, and Wait lasts until
 * every helper that started has finished.
 */
#include "image/HelperCrew.h"

#include <algorithm>

#include "image/RowBands.h"
#include "platform/Thread.h"

namespace row_bands {

namespace {
thread_local HelperCrew* installed = nullptr;
} // namespace

HelperCrew::HelperCrew(unsigned helpers) {
    const int priority = platform::CurrentThreadPriority();
    try {
        // Reserved first: a vector that grew after a thread started would lose
        // it to std::terminate when growing failed.
        threads_.reserve(helpers);
        for (unsigned helper = 0; helper < helpers; ++helper)
            threads_.emplace_back([this, priority] {
                platform::SetCurrentThreadPriority(priority);
                Serve();
            });
    } catch (...) { // fewer helpers take the rows
    }
}

HelperCrew::~HelperCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    offer_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void HelperCrew::Offer(const std::function<void()>& body, unsigned count) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = &body;
        ++run_;
        // Never more places than the crew has threads.
        places_ = std::min(count, Size());
        started_ = finished_ = 0;
    }
    // Set outside the lock, as only the owning thread reads or writes it.
    offered_ = true;
    offer_.notify_all();
}

unsigned HelperCrew::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    body_ = nullptr;
    places_ = 0;
    return started_;
}

void HelperCrew::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    finish_.wait(lock, [&] { return finished_ == started_; });
    offered_ = false;
}

void HelperCrew::Serve() {
    std::uint64_t served = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        offer_.wait(
            lock, [&] { return stopping_ || (run_ != served && body_ != nullptr && places_ > 0); });
        if (stopping_)
            return;
        served = run_;
        const std::function<void()>* body = body_;
        --places_;
        ++started_;
        lock.unlock();
        try {
            (*body)();
        } catch (...) { // the bodies keep their own failures
        }
        lock.lock();
        ++finished_;
        finish_.notify_all();
    }
}

ScopedCrew::ScopedCrew() : crew_(ThreadCount() - 1), outer_(installed) {
    installed = &crew_;
}

ScopedCrew::~ScopedCrew() {
    installed = outer_;
}

HelperCrew* InstalledCrew() {
    return installed;
}

RunHelpers::RunHelpers(unsigned count, std::function<void()> body) : body_(std::move(body)) {
    if (count == 0) {
        crew_ = nullptr;
        return;
    }
    crew_ = installed;
    // A busy crew, meaning a run inside a run, or one too small gets a private crew instead.
    if (crew_ == nullptr || !crew_->Free() || crew_->Size() < count) {
        own_ = std::make_unique<HelperCrew>(count);
        crew_ = own_.get();
    }
    crew_->Offer(body_, count);
}

RunHelpers::~RunHelpers() {
    Finish();
}

void RunHelpers::Finish() {
    if (finished_ || crew_ == nullptr)
        return;
    finished_ = true;
    // Close comes before Wait, so Wait counts only the helpers that had already started.
    crew_->Close();
    crew_->Wait();
}

} // namespace row_bands
