/*
 * Runs a body on a system thread and records its end in a Completion that the body's wrapper and
 * the Thread object share. The Completion holds at most one wake callback and runs it when the
 * body ends. JoinServingMessages registers the window system's waker and serves messages until the
 * body has finished, then joins.
 */
#include "platform/Thread.h"

#include <atomic>
#include <mutex>

#include "platform/WindowSystem.h"

namespace platform {

// The body's end, and whom it wakes.
class Thread::Completion {
public:
    void Finish() {
        std::function<void()> wake;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
            // The callback is taken under the lock but run outside it, so a wake that reaches back
            // into this Completion does not block on mutex_.
            wake = std::move(wake_);
        }
        if (wake)
            wake();
    }
    // `wake` runs once the body has ended: at once when it has already.
    void WakeWhenFinished(std::function<void()> wake) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Checking finished_ under the mutex that Finish holds means a wake is either stored
            // before Finish takes it or run here, never lost.
            if (!finished_) {
                wake_ = std::move(wake);
                return;
            }
        }
        wake();
    }
    bool Finished() const { return finished_.load(); }

private:
    std::mutex mutex_;
    std::atomic<bool> finished_{false};
    std::function<void()> wake_;
};

Thread::Thread(std::function<void()> body, ThreadPriority priority)
    : completion_(std::make_shared<Completion>()) {
    thread_ = StartSystemThread(
        [completion = completion_, body = std::move(body)] {
            try {
                body();
            } catch (...) {
                // A worker never takes the host down.
            }
            // Runs also after a body that threw, so waiters are woken either way.
            completion->Finish();
        },
        priority);
}

Thread::~Thread() {
    Join();
}

void Thread::Join() {
    if (thread_)
        thread_->Join();
}

void Thread::JoinServingMessages() {
    std::shared_ptr<WindowSystem> windows = CurrentWindowSystem();
    completion_->WakeWhenFinished(windows->Waker());
    ServeMessagesUntil(*windows, [this] { return Finished(); });
    Join();
}

bool Thread::Finished() const {
    return completion_->Finished();
}

} // namespace platform
