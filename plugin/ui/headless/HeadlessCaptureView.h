#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugin/ui/CaptureDialogView.h"
#include "plugin/ui/headless/ScriptQueue.h"

namespace ui {

struct CaptureDialogRecord {
    bool created = false;
    void* parent = nullptr;
    bool shown = false;
    bool minimised = false;
    bool destroyed = false;
    std::map<CaptureText, std::string> texts;
    std::map<CaptureText, TextStyle> styles;
    std::vector<std::string> statusLines;
    // The status line scrolled to the top of the list.
    std::size_t topLine = 0;
    std::uintptr_t timerId = 0;
    unsigned timerPeriod = 0;
    bool timerRunning = false;
    std::optional<DialogResult> loopResult;
    // The window while it exists, for a host that closes it from outside.
    platform::WindowHandle window = 0;
};

// A press of Cancel (or Esc) by the script's user.
struct CaptureAction {
    bool modifierHeld = false;
    // Pressed once a status line holding this text has been shown; empty: as
    // soon as the modal loop runs.
    std::string afterLine;
};

// The capture window without a display: a hidden window of the window-system
// port receives the end message, the lines sent from other threads and its
// timer, and the script's presses of Cancel arrive as messages of their own,
// so any loop that serves the thread's messages delivers them, as on Windows.
class HeadlessCaptureView : public CaptureDialogView,
                            public ScriptedView<CaptureAction, CaptureDialogRecord> {
public:
    explicit HeadlessCaptureView(std::shared_ptr<Script> script = std::make_shared<Script>(),
                                 std::shared_ptr<Record> record = std::make_shared<Record>());
    ~HeadlessCaptureView() override;

    bool Create(void* parent, CaptureDialogEvents& events) override;
    void Show() override;
    bool IsWindow() const override { return window_.load() != 0; }
    platform::WindowHandle Window() const override { return window_.load(); }
    void Destroy() override;

    void SetText(CaptureText text, const std::string& value) override;
    void SetTextStyle(CaptureText text, const TextStyle& style) override;
    void AddStatusLine(const std::string& line) override;
    void Minimise() override;
    void StartTimer(std::uintptr_t id, unsigned periodMilliseconds) override;
    void StopTimer(std::uintptr_t id) override;
    void LoopEnded(DialogResult result) override;

    // Test controls: the next Create fails; a tick of the running timer; a press of Cancel.
    void FailCreate() { failCreate_ = true; }
    void Tick();
    void PressCancel(bool modifierHeld);

private:
    static platform::MessageResult Procedure(platform::WindowHandle window, std::uint32_t message,
                                             std::uintptr_t wParam, std::intptr_t lParam);
    static void TimerTick(void* view);
    // False for a message the view leaves to the default procedure.
    bool Receive(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    // Posts the script's next press once it is due (one press on its way at a time).
    void ScheduleDueAction();
    void Destroyed();

    std::shared_ptr<platform::WindowSystem> windows_;
    std::atomic<platform::WindowHandle> window_{0};
    CaptureDialogEvents* events_ = nullptr;
    bool failCreate_ = false;
    bool pressPending_ = false;
    bool timerRunning_ = false;
    std::uintptr_t timerId_ = 0;
};

} // namespace ui
