/*
 * Keeps each thread's held WM_QUIT in a thread-local slot that every WindowSystem shares, and
 * builds the serve-until-done loop from DispatchPending and WaitForMessages. HoldQuit fills the
 * slot when dispatching stops at WM_QUIT; RepostQuit and ForgetQuit empty it.
 */
#include "platform/WindowSystem.h"

#include <optional>
#include <utility>

#include "platform/PortSlot.h"

namespace platform {

namespace {

// The WM_QUIT a thread's dispatching took off its queue, until it is posted again.
thread_local std::optional<int> heldQuit;

} // namespace

bool WindowSystem::QuitReceived() const {
    return heldQuit.has_value();
}

void WindowSystem::RepostQuit() {
    // The slot is emptied before posting, so a second RepostQuit without a new WM_QUIT posts
    // nothing.
    if (std::optional<int> exitCode = std::exchange(heldQuit, std::nullopt))
        PostQuit(*exitCode);
}

void WindowSystem::ForgetQuit() {
    heldQuit.reset();
}

void WindowSystem::HoldQuit(int exitCode) {
    heldQuit = exitCode;
}

void ServeMessagesUntil(WindowSystem& windows, const std::function<bool()>& done) {
    while (!done()) {
        windows.DispatchPending();
        // Checked again after dispatching: a served message may have met the condition, and the
        // unbounded wait below could then block with nothing left to wake it.
        if (done())
            return;
        windows.WaitForMessages(kWaitForever);
    }
}

std::shared_ptr<WindowSystem> CurrentWindowSystem() {
    return SlotOf<WindowSystem, SystemWindowSystem>().Get();
}

void SetWindowSystem(std::shared_ptr<WindowSystem> windows) {
    SlotOf<WindowSystem, SystemWindowSystem>().Set(std::move(windows));
}

} // namespace platform
