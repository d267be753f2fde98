#pragma once

#include <functional>
#include <memory>

namespace platform {

enum class ThreadPriority { Normal, TimeCritical };

// The calling thread's scheduling priority, for helper threads a thread waits
// for: below their waiting caller's priority, any busy process starves them.
int CurrentThreadPriority();
void SetCurrentThreadPriority(int priority);

// A thread of the operating system (the backend's part of Thread).
class SystemThread {
public:
    virtual ~SystemThread() = default;
    virtual void Join() = 0;
};
// Starts `body` on a new thread; throws std::runtime_error when none can be made.
std::unique_ptr<SystemThread> StartSystemThread(std::function<void()> body,
                                                ThreadPriority priority);

// A joinable worker thread; the destructor waits for the body to finish.
class Thread {
public:
    Thread(std::function<void()> body, ThreadPriority priority);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Join();
    // Waits for the body while serving the calling thread's window messages, so
    // that a body that sends to this thread's windows can finish. The wait
    // blocks: the body's end wakes it, as a message does.
    void JoinServingMessages();
    bool Finished() const;

private:
    class Completion;
    std::shared_ptr<Completion> completion_;
    std::unique_ptr<SystemThread> thread_;
};

} // namespace platform
