/*
 * Presents the capture dialog as a modeless Win32 dialog and turns its window messages into
 * CaptureDialogEvents calls. Create stores the events object, then builds the dialog from its
 * resource template, passing this object to DialogProcedure<Win32CaptureView> as the creation
 * parameter. Handle then serves each message, and the text and status methods reach the controls
 * through the handle in window_, which Attach sets. window_ is atomic and is cleared by Destroy or
 * by WM_DESTROY, so IsWindow reports false afterwards. Timers run through the platform window
 * system with Tick as the callback, and both that path and WM_TIMER report the id to OnTimer.
 */
#include "plugin/ui/win32/Win32CaptureView.h"

#include "platform/WindowSystem.h"
#include "platform/win32/ThisModule.h"
#include "plugin/ui/win32/DialogProcedure.h"
#include "resources/DialogIds.h"

namespace ui {

namespace {

// Maps each text to its dialog control id; a value outside the four cases yields 0.
int ControlId(CaptureText text) {
    switch (text) {
    case CaptureText::TeethLabel:
        return IDC_TEETH_LABEL;
    case CaptureText::Teeth:
        return IDC_TEETH;
    case CaptureText::StatusLabel:
        return IDC_STATUS_LABEL;
    case CaptureText::Elapsed:
        return IDC_ELAPSED;
    }
    return 0;
}

// True while Ctrl, Shift or Alt is down; GetKeyState sets the high bit for a pressed key.
bool ModifierHeld() {
    for (int key : {VK_CONTROL, VK_SHIFT, VK_MENU})
        if ((::GetKeyState(key) & 0x8000) != 0)
            return true;
    return false;
}

} // namespace

// The window goes before the object, since the dialog was given this object's address.
Win32CaptureView::~Win32CaptureView() {
    Destroy();
}

bool Win32CaptureView::Create(void* parent, CaptureDialogEvents& events) {
    if (IsWindow())
        return false;
    // Set before the dialog exists, because CreateDialogParamA sends WM_INITDIALOG during the call
    // and Handle passes that message on to events_.
    events_ = &events;
    return ::CreateDialogParamA(platform::ThisModule(), MAKEINTRESOURCEA(IDD_CAPTURE_XRAY),
                                static_cast<HWND>(parent), &DialogProcedure<Win32CaptureView>,
                                reinterpret_cast<LPARAM>(this)) != nullptr;
}

void Win32CaptureView::Show() {
    HWND window = window_.load();
    ::ShowWindow(window, SW_SHOW);
    ::UpdateWindow(window);
}

platform::WindowHandle Win32CaptureView::Window() const {
    return reinterpret_cast<platform::WindowHandle>(window_.load());
}

void Win32CaptureView::Destroy() {
    // The exchange hands the handle to one caller only, so DestroyWindow runs once for it.
    if (HWND window = window_.exchange(nullptr))
        ::DestroyWindow(window);
}

HWND Win32CaptureView::Control(CaptureText text) const {
    return ::GetDlgItem(window_.load(), ControlId(text));
}

void Win32CaptureView::SetText(CaptureText text, const std::string& value) {
    ::SetWindowTextA(Control(text), value.c_str());
}

void Win32CaptureView::SetTextStyle(CaptureText text, const TextStyle& style) {
    texts_.Apply(window_.load(), ControlId(text), style);
}

void Win32CaptureView::AddStatusLine(const std::string& line) {
    HWND list = ::GetDlgItem(window_.load(), IDC_STATUS_LIST);
    // LB_ADDSTRING returns the new item's index, or a negative error value when the line could not
    // be added. Only a real index scrolls the list so that this item is the first one shown.
    LRESULT index = ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    if (index >= 0)
        ::SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

void Win32CaptureView::Minimise() {
    ::ShowWindow(window_.load(), SW_SHOWMINIMIZED);
}

void Win32CaptureView::StartTimer(std::uintptr_t id, unsigned periodMilliseconds) {
    // Only the last started id is kept, and Tick reports that one.
    timerId_ = id;
    platform::CurrentWindowSystem()->StartTimer(Window(), id, periodMilliseconds, &Tick, this);
}

void Win32CaptureView::StopTimer(std::uintptr_t id) {
    platform::CurrentWindowSystem()->StopTimer(Window(), id);
}

void Win32CaptureView::Tick(void* view) {
    auto* self = static_cast<Win32CaptureView*>(view);
    self->events_->OnTimer(self->timerId_);
}

INT_PTR Win32CaptureView::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        events_->OnOpening();
        return TRUE;
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(
            texts_.ControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)));
    case WM_TIMER:
        // The port's timer calls Tick; a tick sent to the window counts the same.
        events_->OnTimer(wParam);
        return TRUE;
    case WM_COMMAND:
        return HandleCommand(wParam);
    case kCaptureEndMessage:
        events_->OnEndMessage(lParam);
        return TRUE;
    case kCaptureStatusLineMessage:
        events_->OnStatusLine(reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_DESTROY:
        // Destroyed from outside (with its owner): the loop ends with Cancel.
        StopTimer(timerId_);
        // Cleared so IsWindow turns false and a later Destroy finds no handle to destroy again.
        window_ = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

INT_PTR Win32CaptureView::HandleCommand(WPARAM wParam) {
    // Only IDCANCEL, which a dialog also sends for Escape, is handled; other commands return FALSE
    // to the default dialog processing.
    if (LOWORD(wParam) != IDCANCEL)
        return FALSE;
    events_->OnCancel(ModifierHeld());
    return TRUE;
}

} // namespace ui
