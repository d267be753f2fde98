#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace platform {

struct SystemTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// Time sources. Tests install a VirtualClock so waits and time-outs run in virtual time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t Milliseconds() = 0; // monotonic
    virtual SystemTime UtcNow() = 0;
    virtual void Sleep(unsigned milliseconds) = 0;
    // How long a thread waits in real time for this many milliseconds of this
    // clock to pass (at most: a wait that ends early looks at the clock again).
    virtual std::chrono::microseconds RealTimeOf(std::uint64_t milliseconds) {
        return std::chrono::milliseconds(std::min<std::uint64_t>(milliseconds, kLongestWait));
    }

private:
    static constexpr std::uint64_t kLongestWait = 24ull * 3600 * 1000;
};

class VirtualClock : public Clock {
public:
    std::uint64_t Milliseconds() override { return now_.load(); }
    SystemTime UtcNow() override;
    void Sleep(unsigned milliseconds) override { now_ += milliseconds; }
    void Advance(std::uint64_t milliseconds) { now_ += milliseconds; }
    // Virtual time moves only when some thread sleeps on it: look again soon.
    std::chrono::microseconds RealTimeOf(std::uint64_t) override {
        return std::chrono::milliseconds(1);
    }

private:
    std::atomic<std::uint64_t> now_{0};
};

// Another clock's time at a factor: every wait and time-out measured on it
// takes scale times as long on the base clock (0.01: a hundred times faster).
// Calendar time stays the base clock's.
class ScaledClock : public Clock {
public:
    ScaledClock(std::shared_ptr<Clock> base, double scale);
    std::uint64_t Milliseconds() override;
    SystemTime UtcNow() override { return base_->UtcNow(); }
    void Sleep(unsigned milliseconds) override;
    std::chrono::microseconds RealTimeOf(std::uint64_t milliseconds) override;

private:
    std::shared_ptr<Clock> base_;
    double scale_;
    std::uint64_t baseStart_;
};

Clock& SystemClock();
Clock& CurrentClock();
// Installs a clock for this process (tests); null restores the system clock.
void SetClock(std::shared_ptr<Clock> clock);

} // namespace platform
