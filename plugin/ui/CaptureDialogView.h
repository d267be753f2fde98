#pragma once

#include <cstdint>
#include <string>

#include "platform/WindowSystem.h"
#include "plugin/ui/DialogTypes.h"

namespace ui {

// The messages the capture window takes from the capture worker: the end of the
// capture (lParam 0: an image) and a status line (lParam: its zero-terminated
// text, sent synchronously).
constexpr std::uint32_t kCaptureEndMessage = 0x040A;        // WM_USER + 10
constexpr std::uint32_t kCaptureStatusLineMessage = 0x8001; // WM_APP + 1

// The capture dialog's texts whose content or look the dialog sets.
enum class CaptureText { TeethLabel, Teeth, StatusLabel, Elapsed };

// What the capture window reports, always on the thread that created it.
class CaptureDialogEvents {
public:
    virtual void OnOpening() = 0;
    virtual void OnTimer(std::uintptr_t timerId) = 0;
    // The Cancel button or Esc; modifierHeld: Ctrl, Shift or Alt was down.
    virtual void OnCancel(bool modifierHeld) = 0;
    // The end message 0x040A with its lParam.
    virtual void OnEndMessage(std::intptr_t lParam) = 0;
    // A line sent from another thread.
    virtual void OnStatusLine(const std::string& line) = 0;

protected:
    ~CaptureDialogEvents() = default;
};

// The modeless capture window (template 9001) and its modal loop.
class CaptureDialogView {
public:
    virtual ~CaptureDialogView() = default;

    // Creates the window hidden; OnOpening runs before this returns.
    virtual bool Create(void* parent, CaptureDialogEvents& events) = 0;
    // SW_SHOW and an update; a minimised window stays minimised.
    virtual void Show() = 0;
    virtual bool IsWindow() const = 0;
    virtual platform::WindowHandle Window() const = 0;
    virtual void Destroy() = 0;

    virtual void SetText(CaptureText text, const std::string& value) = 0;
    virtual void SetTextStyle(CaptureText text, const TextStyle& style) = 0;
    // Adds the line at the end of the status list and scrolls it to the top.
    virtual void AddStatusLine(const std::string& line) = 0;
    virtual void Minimise() = 0;
    // A timer of the window-system port on the window: OnTimer(id) every period.
    virtual void StartTimer(std::uintptr_t id, unsigned periodMilliseconds) = 0;
    virtual void StopTimer(std::uintptr_t id) = 0;
    // The dialog's modal loop has ended with this result.
    virtual void LoopEnded(DialogResult result) = 0;
};

} // namespace ui
