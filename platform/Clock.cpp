/*
 * Supplies the process's time sources: a standard clock built on the steady and system clocks, the
 * calendar split shared with the virtual clock, the scaled clock's arithmetic, and one
 * process-wide installed clock. CurrentClock returns the installed clock when one is set,
 * otherwise the system clock, and SetClock replaces it.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace platform {

namespace {

// Flooring to days gives the date, and the remainder below one day gives the time of day:
// 2000-01-01 plus 90061001 ms reads as 2000-01-02 01:01:01.001.
SystemTime FromTimePoint(std::chrono::system_clock::time_point point) {
    using namespace std::chrono;
    auto days = floor<std::chrono::days>(point);
    year_month_day date{days};
    hh_mm_ss<milliseconds> time{duration_cast<milliseconds>(point - days)};
    return {static_cast<unsigned>(static_cast<int>(date.year())),
            static_cast<unsigned>(date.month()),
            static_cast<unsigned>(date.day()),
            static_cast<unsigned>(time.hours().count()),
            static_cast<unsigned>(time.minutes().count()),
            static_cast<unsigned>(time.seconds().count()),
            static_cast<unsigned>(time.subseconds().count())};
}

class StandardClock : public Clock {
public:
    std::uint64_t Milliseconds() override {
        using namespace std::chrono;
        // steady_clock never runs backward when calendar time is set, but its zero point is
        // unspecified, so only differences between readings mean anything.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    SystemTime UtcNow() override { return FromTimePoint(std::chrono::system_clock::now()); }
    void Sleep(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

// Never destroyed: log channels still read the clock while the module unloads.
std::shared_ptr<Clock>& Installed() {
    static auto* clock = new std::shared_ptr<Clock>();
    return *clock;
}

} // namespace

SystemTime VirtualClock::UtcNow() {
    // Virtual time starts at 2000-01-01 00:00:00 UTC.
    auto epoch = std::chrono::sys_days{std::chrono::year{2000} / 1 / 1};
    // now_ counts milliseconds from that epoch, so 86400000 virtual ms reads as 2000-01-02
    // 00:00:00.
    return FromTimePoint(epoch + std::chrono::milliseconds(now_.load()));
}

ScaledClock::ScaledClock(std::shared_ptr<Clock> base, double scale)
    : base_(std::move(base)), scale_(scale), baseStart_(base_->Milliseconds()) {}

std::uint64_t ScaledClock::Milliseconds() {
    // Elapsed base time divided by the scale: at 0.01, 50 base ms read as 5000 ms.
    return static_cast<std::uint64_t>(static_cast<double>(base_->Milliseconds() - baseStart_) /
                                      scale_);
}

void ScaledClock::Sleep(unsigned milliseconds) {
    // Rounded to the nearest base millisecond: at 0.01, Sleep(250) sleeps 3 ms on the base clock.
    base_->Sleep(static_cast<unsigned>(milliseconds * scale_ + 0.5));
}

std::chrono::microseconds ScaledClock::RealTimeOf(std::uint64_t milliseconds) {
    const auto scaled = static_cast<double>(milliseconds) * scale_;
    // The microsecond term keeps fractions the base clock's milliseconds lose: 50 ms at 0.01 asks
    // the base for 0 ms, but waits up to 500 µs; the day cap bounds the conversion.
    return std::max(base_->RealTimeOf(static_cast<std::uint64_t>(scaled)),
                    std::chrono::microseconds(
                        static_cast<std::int64_t>(std::min(scaled, 86400000.0) * 1000.0)));
}

Clock& SystemClock() {
    static auto* clock = new StandardClock();
    return *clock;
}

Clock& CurrentClock() {
    auto& installed = Installed();
    return installed ? *installed : SystemClock();
}

void SetClock(std::shared_ptr<Clock> clock) {
    Installed() = std::move(clock);
}

} // namespace platform
