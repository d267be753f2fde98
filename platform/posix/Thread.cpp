#include "platform/Thread.h"

#include <thread>

namespace platform {

namespace {

class PosixThread : public SystemThread {
public:
    explicit PosixThread(std::function<void()> body) : thread_(std::move(body)) {}
    ~PosixThread() override { Join(); }
    void Join() override {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

} // namespace

// Natively every thread runs at the process's priority.
int CurrentThreadPriority() {
    return 0;
}
void SetCurrentThreadPriority(int) {}

// Natively the priority is advisory only: tests run in virtual time.
std::unique_ptr<SystemThread> StartSystemThread(std::function<void()> body, ThreadPriority) {
    return std::make_unique<PosixThread>(std::move(body));
}

} // namespace platform
