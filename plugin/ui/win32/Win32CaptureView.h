/*
 * Declares the modeless capture dialog view: the CaptureDialogView calls it serves, plus Attach
 * and Handle for the dialog procedure, with the window handle kept atomic.
 */
#pragma once

#include <windows.h>

#include <atomic>

#include "plugin/ui/CaptureDialogView.h"
#include "plugin/ui/win32/StyledTexts.h"

namespace ui {

// The capture dialog from template 9001, modeless; the dialog's loop serves it.
class Win32CaptureView : public CaptureDialogView {
public:
    ~Win32CaptureView() override;

    bool Create(void* parent, CaptureDialogEvents& events) override;
    void Show() override;
    bool IsWindow() const override { return window_.load() != nullptr; }
    platform::WindowHandle Window() const override;
    void Destroy() override;

    void SetText(CaptureText text, const std::string& value) override;
    void SetTextStyle(CaptureText text, const TextStyle& style) override;
    void AddStatusLine(const std::string& line) override;
    void Minimise() override;
    void StartTimer(std::uintptr_t id, unsigned periodMilliseconds) override;
    void StopTimer(std::uintptr_t id) override;

    void LoopEnded(DialogResult) override {}

    void Attach(HWND window) { window_ = window; }
    INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static void Tick(void* view);
    HWND Control(CaptureText text) const;
    INT_PTR HandleCommand(WPARAM wParam);

    // Null while no dialog exists; Attach sets it, and Destroy or WM_DESTROY clears it.
    std::atomic<HWND> window_{nullptr};
    // Set by Create and not owned here.
    CaptureDialogEvents* events_ = nullptr;
    StyledTexts texts_;
    // The id Tick reports, set by StartTimer.
    std::uintptr_t timerId_ = 0;
};

} // namespace ui
