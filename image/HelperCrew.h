#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace row_bands {

// Helper threads that take part in the runs of one thread, started once at that
// thread's priority and kept until the crew ends. A run offers its body to a
// number of helpers; closing the run keeps helpers that have not started it by
// then out, so a helper the scheduler holds back costs the run nothing.
class HelperCrew {
public:
    explicit HelperCrew(unsigned helpers);
    ~HelperCrew();
    HelperCrew(const HelperCrew&) = delete;
    HelperCrew& operator=(const HelperCrew&) = delete;

    unsigned Size() const { return static_cast<unsigned>(threads_.size()); }
    // False while a run of the owning thread has it: a run inside a run.
    bool Free() const { return !offered_; }
    // body() runs on up to count helpers until Close.
    void Offer(const std::function<void()>& body, unsigned count);
    // No helper starts the body from now on; how many did.
    unsigned Close();
    // Until the helpers that started the body have finished it.
    void Wait();

private:
    void Serve();

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable offer_;
    std::condition_variable finish_;
    const std::function<void()>* body_ = nullptr;
    std::uint64_t run_ = 0;
    unsigned places_ = 0;
    unsigned started_ = 0;
    unsigned finished_ = 0;
    bool stopping_ = false;
    bool offered_ = false; // the owning thread's only
};

// While it lives, the runs of the thread that made it share its crew of one
// helper per further core; it joins them before it ends.
class ScopedCrew {
public:
    ScopedCrew();
    ~ScopedCrew();
    ScopedCrew(const ScopedCrew&) = delete;
    ScopedCrew& operator=(const ScopedCrew&) = delete;

private:
    HelperCrew crew_;
    HelperCrew* outer_;
};

// The crew of the calling thread's ScopedCrew; null when there is none.
HelperCrew* InstalledCrew();

// The helpers of one run: the installed crew when it is free, otherwise a crew
// of its own, started for the run and joined after it.
class RunHelpers {
public:
    RunHelpers(unsigned count, std::function<void()> body);
    ~RunHelpers();
    RunHelpers(const RunHelpers&) = delete;
    RunHelpers& operator=(const RunHelpers&) = delete;

    unsigned Close() { return crew_ != nullptr ? crew_->Close() : 0; }
    // Closes and waits for the helpers that started.
    void Finish();

private:
    std::function<void()> body_;
    std::unique_ptr<HelperCrew> own_;
    HelperCrew* crew_;
    bool finished_ = false;
};

} // namespace row_bands
