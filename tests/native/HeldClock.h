#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Clock.h"

namespace capture_testing {

// Virtual time that a test can stop: while held, every Sleep (the capture
// worker's) waits until the condition holds, so the UI thread acts while the
// worker stands at a known point. A condition that never comes true lets go
// after a few real seconds, so a fault fails its test instead of hanging it.
// One thread (the UI thread, which has to act for the condition) can be left free.
class HeldClock : public platform::VirtualClock {
public:
    void HoldUntil(std::function<bool()> condition) {
        std::lock_guard<std::mutex> lock(mutex_);
        condition_ = std::move(condition);
    }
    void Release() { HoldUntil(nullptr); }
    void NeverHold(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex_);
        free_ = thread;
    }
    void Sleep(unsigned milliseconds) override {
        std::function<bool()> condition;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (std::this_thread::get_id() != free_)
                condition = condition_;
        }
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (condition && !condition() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        VirtualClock::Sleep(milliseconds);
    }

private:
    std::mutex mutex_;
    std::function<bool()> condition_;
    std::thread::id free_;
};

} // namespace capture_testing
