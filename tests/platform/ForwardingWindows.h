/*
 * Wraps whichever window system is current when the object is built and forwards each call to it
 * unchanged, returning its result as is. A test derives from the wrapper and overrides one member
 * to fail, count or watch that step, usually calling the base version to keep the real behaviour.
 * Every other step reaches the real system untouched, so the test changes exactly one step.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/WindowSystem.h"

namespace platform_testing {

// The window system installed now, behind a decorator whose members a test
// overrides to fail, count or watch one step.
class ForwardingWindows : public platform::WindowSystem {
public:
    std::uint32_t RegisterWindowClass(const std::string& name,
                                      platform::WindowProcedure procedure) override {
        return real_->RegisterWindowClass(name, procedure);
    }
    bool UnregisterWindowClass(const std::string& name) override {
        return real_->UnregisterWindowClass(name);
    }
    platform::WindowHandle CreateHiddenWindow(const std::string& className,
                                              std::uint32_t& error) override {
        return real_->CreateHiddenWindow(className, error);
    }
    bool DestroyHiddenWindow(platform::WindowHandle window) override {
        return real_->DestroyHiddenWindow(window);
    }
    platform::MessageResult DefaultProcedure(platform::WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wParam, std::intptr_t lParam) override {
        return real_->DefaultProcedure(window, message, wParam, lParam);
    }
    bool Post(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        return real_->Post(window, message, wParam, lParam);
    }
    bool PostData(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                  std::vector<std::uint8_t> data) override {
        // The data vector is moved on, so the caller's buffer passes to the real system without
        // another copy.
        return real_->PostData(window, message, wParam, std::move(data));
    }
    bool Send(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
              std::intptr_t lParam) override {
        return real_->Send(window, message, wParam, lParam);
    }
    std::size_t DispatchPending() override { return real_->DispatchPending(); }
    bool WaitForMessages(unsigned timeoutMilliseconds) override {
        return real_->WaitForMessages(timeoutMilliseconds);
    }
    // The real system's waker is returned as is, so waking does not pass back through this
    // decorator.
    std::function<void()> Waker() override { return real_->Waker(); }
    void PostQuit(int exitCode) override { real_->PostQuit(exitCode); }
    bool StartTimer(platform::WindowHandle window, std::uintptr_t id, unsigned period,
                    platform::TimerCallback callback, void* context) override {
        return real_->StartTimer(window, id, period, callback, context);
    }
    void StopTimer(platform::WindowHandle window, std::uintptr_t id) override {
        real_->StopTimer(window, id);
    }

private:
    // The current system is captured once, at construction. The shared pointer keeps it alive
    // while the decorator lives, and a later change of the current system does not redirect the
    // forwarding.
    std::shared_ptr<platform::WindowSystem> real_ = platform::CurrentWindowSystem();
};

} // namespace platform_testing
