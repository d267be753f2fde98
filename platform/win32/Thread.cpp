/*
 * Runs a body on a Win32 thread behind the portable SystemThread interface. StartSystemThread
 * builds a Win32Thread, which creates the thread suspended, raises its priority when asked and
 * then resumes it. The destructor waits for the body to end before closing the handle. The current
 * thread's priority can be read and later restored as a plain int.
 */
#include "platform/Thread.h"

#include <stdexcept>
#include <windows.h>

namespace platform {

namespace {

class Win32Thread : public SystemThread {
public:
    explicit Win32Thread(std::function<void()> body) : body_(std::move(body)) {}
    // Joining before closing means the body never outlives the std::function it runs. A thread
    // that failed to start has a null handle, so it is neither waited on nor closed.
    ~Win32Thread() override {
        Join();
        if (handle_ != nullptr)
            ::CloseHandle(handle_);
    }
    void Start(ThreadPriority priority) {
        // The thread is created suspended so the priority is in place before the body runs its
        // first instruction.
        handle_ = ::CreateThread(nullptr, 0, &Run, this, CREATE_SUSPENDED, nullptr);
        if (handle_ == nullptr)
            throw std::runtime_error("Unable to create the capture thread");
        if (priority == ThreadPriority::TimeCritical)
            ::SetThreadPriority(handle_, THREAD_PRIORITY_TIME_CRITICAL);
        ::ResumeThread(handle_);
    }
    // Joined only once the thread has really ended: what it runs is freed after.
    void Join() override {
        // Any wait result other than WAIT_OBJECT_0 is retried after a 1 ms pause, so Join returns
        // only once the thread has ended or was never created.
        while (handle_ != nullptr && !joined_) {
            DWORD waited = ::WaitForSingleObject(handle_, INFINITE);
            if (waited == WAIT_OBJECT_0)
                joined_ = true;
            else
                ::Sleep(1);
        }
    }

private:
    static DWORD WINAPI Run(void* self) {
        static_cast<Win32Thread*>(self)->body_();
        return 0;
    }

    std::function<void()> body_;
    HANDLE handle_ = nullptr;
    bool joined_ = false;
};

} // namespace

int CurrentThreadPriority() {
    return ::GetThreadPriority(::GetCurrentThread());
}
void SetCurrentThreadPriority(int priority) {
    // THREAD_PRIORITY_ERROR_RETURN is what GetThreadPriority gives on failure, so passing back a
    // failed read changes nothing.
    if (priority != THREAD_PRIORITY_ERROR_RETURN)
        ::SetThreadPriority(::GetCurrentThread(), priority);
}

std::unique_ptr<SystemThread> StartSystemThread(std::function<void()> body,
                                                ThreadPriority priority) {
    auto thread = std::make_unique<Win32Thread>(std::move(body));
    thread->Start(priority);
    return thread;
}

} // namespace platform
