/*
 * Emulates window classes, windows, per-thread message queues, cross-thread sends and timers
 * inside one process, all guarded by one mutex and one condition variable that every change
 * notifies. Each window records the thread that created it; Post and PostData append to that
 * thread's posted queue, while Send parks a pointer to a SentMessage on its own stack in the sent
 * queue and blocks until the owner serves it or the window is destroyed. DispatchPending drains
 * sent then posted messages, yields WM_QUIT only once both are empty, then fires due timers and
 * repeats. WaitForMessages sleeps on the condition variable, timing itself on CurrentClock and
 * bounding each sleep by the next timer and the time-out.
 */
#include "platform/WindowSystem.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Clock.h"

namespace platform {

namespace {

// The system's error codes, so callers read the same numbers in every build.
constexpr std::uint32_t kInvalidParameter = 87;
constexpr std::uint32_t kCannotFindClass = 1407;

// Class names match without regard to case.
std::string ClassKey(std::string name) {
    // Casting through unsigned char keeps negative char values out of std::tolower; "Sensor" and
    // "SENSOR" end up with one key.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// Windows of this process with one message queue per thread, served when the
// thread dispatches; the procedures run without the lock held, so they may post,
// create and destroy windows themselves.
class NativeWindowSystem : public WindowSystem {
public:
    std::uint32_t RegisterWindowClass(const std::string& name, WindowProcedure procedure) override {
        // Refused with error 87 before taking the lock.
        if (name.empty() || procedure == nullptr)
            return kInvalidParameter;
        std::lock_guard<std::mutex> lock(mutex_);
        // emplace never overwrites: registering again, in any case, returns kClassAlreadyExists
        // and keeps the first procedure.
        return classes_.emplace(ClassKey(name), procedure).second ? 0 : kClassAlreadyExists;
    }

    bool UnregisterWindowClass(const std::string& name) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = classes_.find(ClassKey(name));
        if (found == classes_.end())
            return false;
        // A class stays registered while any window of it exists; windows store the lowered key,
        // so comparing with found->first matches.
        for (const auto& [handle, window] : windows_)
            if (window.className == found->first)
                return false;
        classes_.erase(found);
        return true;
    }

    WindowHandle CreateHiddenWindow(const std::string& className, std::uint32_t& error) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = classes_.find(ClassKey(className));
        if (found == classes_.end()) {
            error = kCannotFindClass;
            return 0;
        }
        // Handles only grow from 0x10000 and are never reused, so 0, which reports failure, is
        // never a window.
        WindowHandle handle = nextHandle_++;
        // The creating thread becomes the owner: every message for this window is queued for it
        // and served only when it dispatches.
        windows_[handle] = {found->first, found->second, std::this_thread::get_id()};
        return handle;
    }

    bool DestroyHiddenWindow(WindowHandle window) override {
        WindowProcedure procedure = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = windows_.find(window);
            // Only the owner thread may destroy the window; any other thread gets false.
            if (found == windows_.end() || found->second.owner != std::this_thread::get_id())
                return false;
            // The procedure is copied out so it can run without the lock and freely call back into
            // this system.
            procedure = found->second.procedure;
        }
        // As on Windows, the procedure hears of its window's end first.
        procedure(window, kDestroyMessage, 0, 0);
        std::lock_guard<std::mutex> lock(mutex_);
        // If the window is already gone here, removed while its procedure ran, the cleanup below
        // is skipped.
        if (windows_.erase(window) == 0)
            return true;
        std::erase_if(timers_, [window](const auto& timer) { return timer.first.first == window; });
        for (auto& [thread, queue] : queues_) {
            std::erase_if(queue.posted,
                          [window](const Message& message) { return message.window == window; });
            // Senders still waiting on this window are marked Failed before their pointers are
            // dropped, so their Send returns false instead of waiting forever.
            for (SentMessage* sent : queue.sent)
                if (sent->window == window)
                    sent->state = SentMessage::State::Failed;
            std::erase_if(queue.sent,
                          [window](SentMessage* sent) { return sent->window == window; });
        }
        // Wakes the senders blocked in Send to see their Failed state.
        changed_.notify_all();
        return true;
    }

    MessageResult DefaultProcedure(WindowHandle, std::uint32_t, std::uintptr_t,
                                   std::intptr_t) override {
        // No default handling natively: every message not handled by a procedure yields 0.
        return 0;
    }

    bool Post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        return Queue({window, message, wParam, lParam, std::nullopt});
    }

    bool PostData(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::vector<std::uint8_t> data) override {
        // lParam is 0 here; Deliver substitutes the address of the queued block, which lives in
        // the message until the procedure returns.
        return Queue({window, message, wParam, 0, std::move(data)});
    }

    bool Send(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        // Lives on this stack and only its address is queued, so this call must not return until
        // the state has left Waiting, which the wait below ensures.
        SentMessage sent{window, message, wParam, lParam};
        std::unique_lock<std::mutex> lock(mutex_);
        auto found = windows_.find(window);
        if (found == windows_.end())
            return false;
        // A send to the caller's own window runs at once, with the lock released so the procedure
        // may re-enter.
        if (found->second.owner == std::this_thread::get_id()) {
            WindowProcedure procedure = found->second.procedure;
            lock.unlock();
            // The procedure's result is dropped: Send reports only whether the message was served.
            procedure(window, message, wParam, lParam);
            return true;
        }
        // Creates the owner's queue if it has never waited or dispatched yet.
        queues_[found->second.owner].sent.push_back(&sent);
        changed_.notify_all();
        // The predicate absorbs wake-ups meant for other changes, since every notification goes to
        // every waiter.
        changed_.wait(lock, [&sent] { return sent.state != SentMessage::State::Waiting; });
        return sent.state == SentMessage::State::Served;
    }

    std::size_t DispatchPending() override {
        std::size_t dispatched = 0;
        for (;;) {
            // Each call takes the lock afresh, so messages a procedure posts during Deliver are
            // served in this same pass.
            while (std::optional<Delivery> delivery = NextForThisThread()) {
                Deliver(*delivery);
                ++dispatched;
            }
            // Returning on WM_QUIT leaves any due timers for a later dispatch.
            if (TakeQuit())
                return dispatched;
            // Timers are not messages, but what they post is dispatched before returning.
            if (FireDueTimers() == 0)
                return dispatched;
        }
    }

    bool WaitForMessages(unsigned timeoutMilliseconds) override {
        Clock& clock = CurrentClock();
        // Taken once, so the time-out counts from the call and not from each wake-up.
        const std::uint64_t start = clock.Milliseconds();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            ThreadQueue& queue = queues_[std::this_thread::get_id()];
            const std::uint64_t now = clock.Milliseconds();
            // A pending message, WM_QUIT, wake-up or due timer ends the wait; only woken is
            // cleared, so one Waker call satisfies one wait while messages and WM_QUIT stay
            // queued.
            if (queue.HasWork() || NextTimerDue(now) <= now) {
                queue.woken = false;
                return true;
            }
            // Example: time-out 50, start 1000, now 1030 gives elapsed 30 and at most 20 ms more.
            const std::uint64_t elapsed = now - start;
            if (timeoutMilliseconds != kWaitForever && elapsed >= timeoutMilliseconds)
                return false;
            const std::uint64_t due = NextTimerDue(now);
            // Example: next timer at 1045 with now 1030 gives 15; the time-out above would cap it
            // at 20, so 15 is kept.
            std::uint64_t wait = due == kNoTimer ? kNoTimer : due - now;
            if (timeoutMilliseconds != kWaitForever)
                wait = std::min<std::uint64_t>(wait, timeoutMilliseconds - elapsed);
            // With neither a timer nor a time-out, only a notification ends the sleep.
            if (wait == kNoTimer)
                changed_.wait(lock);
            else
                changed_.wait_for(lock, clock.RealTimeOf(wait));
        }
    }

    std::function<void()> Waker() override {
        // The thread is captured when Waker is called, so the returned call wakes that thread
        // whichever thread runs it.
        return [this, thread = std::this_thread::get_id()] {
            std::lock_guard<std::mutex> lock(mutex_);
            // The flag persists in the queue, so a wake-up that comes before the thread starts
            // waiting is not lost.
            queues_[thread].woken = true;
            changed_.notify_all();
        };
    }

    void PostQuit(int exitCode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // One pending exit code per thread; a later PostQuit replaces an earlier one not yet
        // taken.
        queues_[std::this_thread::get_id()].quit = exitCode;
        changed_.notify_all();
    }

    bool StartTimer(WindowHandle window, std::uintptr_t id, unsigned periodMilliseconds,
                    TimerCallback callback, void* context) override {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = windows_.find(window);
        // Timers may be started only from the window's own thread and need a callback.
        if (found == windows_.end() || found->second.owner != std::this_thread::get_id() ||
            callback == nullptr)
            return false;
        // First due one period from now; a period of 0 makes it due at once, firing on the next
        // dispatch.
        const std::uint64_t due = CurrentClock().Milliseconds() + periodMilliseconds;
        // The same window and id overwrite the earlier timer, restarting its schedule.
        timers_[{window, id}] = {callback, context, periodMilliseconds, due};
        changed_.notify_all();
        return true;
    }

    void StopTimer(WindowHandle window, std::uintptr_t id) override {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stopping an unknown timer does nothing, and any thread may stop one.
        timers_.erase({window, id});
    }

private:
    struct Window {
        // Holds the lowered class key, as UnregisterWindowClass compares it.
        std::string className;
        WindowProcedure procedure = nullptr;
        std::thread::id owner;
    };
    struct Message {
        WindowHandle window = 0;
        std::uint32_t message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        // When set, Deliver passes the block's address as lParam instead of the lParam field.
        std::optional<std::vector<std::uint8_t>> data;
    };
    // A message sent from another thread; its sender waits until it is served.
    struct SentMessage {
        // Waiting until the owner serves the message (Served) or the window is destroyed first
        // (Failed).
        enum class State { Waiting, Served, Failed };
        WindowHandle window = 0;
        std::uint32_t message = 0;
        std::uintptr_t wParam = 0;
        std::intptr_t lParam = 0;
        State state = State::Waiting;
    };
    struct ThreadQueue {
        std::deque<SentMessage*> sent;
        std::deque<Message> posted;
        std::optional<int> quit;
        bool woken = false;
        // WM_QUIT and a wake-up count as work so that WaitForMessages returns for them too.
        bool HasWork() const { return !sent.empty() || !posted.empty() || quit || woken; }
    };
    struct Delivery {
        Message message;
        WindowProcedure procedure;
        // Set only for messages from another thread's Send, so Deliver knows to release that
        // sender.
        SentMessage* sent = nullptr;
    };
    // All bits set marks no timer and doubles as an unbounded wait in WaitForMessages.
    static constexpr std::uint64_t kNoTimer = ~std::uint64_t{0};
    struct Timer {
        TimerCallback callback = nullptr;
        void* context = nullptr;
        // Kept to reschedule the timer after each firing.
        unsigned period = 0;
        std::uint64_t due = 0;
    };
    struct DueTimer {
        TimerCallback callback;
        void* context;
    };

    // Runs the timers of this thread's windows that are due, each once.
    std::size_t FireDueTimers() {
        // Collected under the lock and called after it is released, so callbacks may start or stop
        // timers and post messages.
        std::vector<DueTimer> due;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::uint64_t now = CurrentClock().Milliseconds();
            for (auto& [key, timer] : timers_) {
                auto window = windows_.find(key.first);
                // Timers not yet due, or of windows gone or owned by another thread, are left
                // alone.
                if (timer.due > now || window == windows_.end() ||
                    window->second.owner != std::this_thread::get_id())
                    continue;
                // Rescheduled from now, not from the old due time, so missed periods are not made
                // up: period 100, due 1000, fired at 1250 gives next 1350, one call.
                timer.due = now + std::max(timer.period, 1u);
                due.push_back({timer.callback, timer.context});
            }
        }
        for (const DueTimer& timer : due)
            timer.callback(timer.context);
        // The count tells DispatchPending whether callbacks may have posted more work.
        return due.size();
    }

    bool Queue(Message message) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto window = windows_.find(message.window);
        // A post to an unknown or destroyed window fails and the message is dropped.
        if (window == windows_.end())
            return false;
        // Goes to the owner's queue whichever thread posts it.
        queues_[window->second.owner].posted.push_back(std::move(message));
        changed_.notify_all();
        return true;
    }

    // Sent messages first, as Windows serves them.
    std::optional<Delivery> NextForThisThread() {
        std::lock_guard<std::mutex> lock(mutex_);
        ThreadQueue& queue = queues_[std::this_thread::get_id()];
        if (!queue.sent.empty()) {
            SentMessage* sent = queue.sent.front();
            queue.sent.pop_front();
            // The window still exists: destroying it removes its sent messages under this same
            // lock.
            return Delivery{{sent->window, sent->message, sent->wParam, sent->lParam, std::nullopt},
                            windows_.at(sent->window).procedure,
                            sent};
        }
        // Posted messages whose window has gone meanwhile are discarded and the next one is tried.
        while (!queue.posted.empty()) {
            Message message = std::move(queue.posted.front());
            queue.posted.pop_front();
            auto window = windows_.find(message.window);
            if (window != windows_.end())
                return Delivery{std::move(message), window->second.procedure};
        }
        return std::nullopt;
    }

    void Deliver(Delivery& delivery) {
        Message& message = delivery.message;
        // The address points into the block still held by the delivery, so it stays valid for the
        // whole call.
        std::intptr_t lParam =
            message.data ? reinterpret_cast<std::intptr_t>(message.data->data()) : message.lParam;
        delivery.procedure(message.window, message.message, message.wParam, lParam);
        if (delivery.sent != nullptr) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Marked only after the procedure has returned, so the sender resumes once the message
            // is fully handled.
            delivery.sent->state = SentMessage::State::Served;
            changed_.notify_all();
        }
    }

    // WM_QUIT comes when the thread's queue is empty.
    bool TakeQuit() {
        std::optional<int> quit;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ThreadQueue& queue = queues_[std::this_thread::get_id()];
            // WM_QUIT waits until both queues are empty, so it always comes after every message
            // queued before it.
            if (!queue.sent.empty() || !queue.posted.empty())
                return false;
            // Taken out of the queue so it is yielded once.
            quit = std::exchange(queue.quit, std::nullopt);
        }
        if (quit)
            HoldQuit(*quit);
        return quit.has_value();
    }

    // When the next timer of this thread's windows comes due; kNoTimer without one.
    std::uint64_t NextTimerDue(std::uint64_t now) const {
        std::uint64_t due = kNoTimer;
        for (const auto& [key, timer] : timers_) {
            auto window = windows_.find(key.first);
            if (window != windows_.end() && window->second.owner == std::this_thread::get_id())
                due = std::min(due, std::max(timer.due, now));
        }
        return due;
    }

    // One lock guards every map below and the states of all SentMessages.
    std::mutex mutex_;
    std::map<std::string, WindowProcedure> classes_;
    std::map<WindowHandle, Window> windows_;
    std::condition_variable changed_;
    // Queues are created on first use by any thread and never removed.
    std::map<std::thread::id, ThreadQueue> queues_;
    std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers_;
    WindowHandle nextHandle_ = 0x10000;
};

} // namespace

WindowSystem& SystemWindowSystem() {
    // Created on first use and never destroyed, so the system stays usable by threads still
    // running at process exit.
    static auto* windows = new NativeWindowSystem();
    return *windows;
}

} // namespace platform
