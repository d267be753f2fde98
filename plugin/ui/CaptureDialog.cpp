/*
 * This is the capture dialog's logic on top of a view it owns. The view creates the window and
 * calls back into the event methods, which set the styles, add status lines, count elapsed seconds
 * and record the end result. RunModalLoop serves messages until LoopDone is true, and the first
 * end message fixes the result. Pressing Cancel only forwards to the controller's hook, so the
 * loop ends only through an end message, the window's destruction or WM_QUIT.
 */
#include "plugin/ui/CaptureDialog.h"

#include "plugin/PluginState.h"
#include "plugin/ui/DialogViews.h"
#include "plugin/ui/TeethText.h"

namespace ui {

namespace {
// OnTimer counts one second for each tick of this id, which matches the period.
constexpr std::uintptr_t kElapsedTimer = 0x12341234;
constexpr unsigned kElapsedPeriod = 1000;
} // namespace

CCaptureXrayDlg::CCaptureXrayDlg(std::unique_ptr<CaptureDialogView> view, CaptureDialogHooks hooks)
    : view_(std::move(view)), hooks_(std::move(hooks)) {}

CCaptureXrayDlg::CCaptureXrayDlg(CaptureDialogHooks hooks)
    : CCaptureXrayDlg(CurrentDialogViews()->CreateCaptureView(), std::move(hooks)) {}

CCaptureXrayDlg::~CCaptureXrayDlg() {
    Destroy();
}

void CCaptureXrayDlg::SetTeeth(unsigned permanentTeeth, unsigned primaryTeeth) {
    permanentTeeth_ = permanentTeeth;
    primaryTeeth_ = primaryTeeth;
}

bool CCaptureXrayDlg::Create(void* parent) {
    windows_ = platform::CurrentWindowSystem();
    return view_->Create(parent, *this);
}

void CCaptureXrayDlg::Show() {
    view_->Show();
}

bool CCaptureXrayDlg::IsWindow() const {
    return view_->IsWindow();
}

platform::WindowHandle CCaptureXrayDlg::Window() const {
    return view_->Window();
}

// An end message that arrived before the loop started skips serving messages entirely. Without a
// recorded result the loop returns Cancel.
DialogResult CCaptureXrayDlg::RunModalLoop() {
    if (windows_ && !LoopDone())
        platform::ServeMessagesUntil(*windows_, [this] { return LoopDone(); });
    return endResult_.value_or(DialogResult::Cancel);
}

bool CCaptureXrayDlg::LoopDone() const {
    return endResult_ || !view_->IsWindow() || windows_->QuitReceived();
}

// Because of the early return, the destructor's call after an explicit Destroy does nothing.
void CCaptureXrayDlg::Destroy() {
    if (!view_->IsWindow())
        return;
    view_->StopTimer(kElapsedTimer);
    view_->Destroy();
}

// With no window the method returns false and posts nothing.
bool CCaptureXrayDlg::PostEndMessage(std::intptr_t lParam) {
    const platform::WindowHandle window = view_->Window();
    return window != 0 && windows_->Post(window, kCaptureEndMessage, 0, lParam);
}

bool CCaptureXrayDlg::AppendStatusLine(const std::string& line) {
    const platform::WindowHandle window = view_->Window();
    return window != 0 && windows_->Send(window, kCaptureStatusLineMessage, 0,
                                         reinterpret_cast<std::intptr_t>(line.c_str()));
}

// When there is no describeSensor hook, sendPreping receives an empty string.
void CCaptureXrayDlg::OnOpening() {
    PluginModule::Instance().state.timedOut = 0;
    SetStyles();
    view_->AddStatusLine(Translate("Initializing ..."));
    if (hooks_.sendPreping)
        hooks_.sendPreping(hooks_.describeSensor ? hooks_.describeSensor() : std::string());
    view_->AddStatusLine(Translate("Initializing hardware ..."));
    view_->Minimise();
    view_->StartTimer(kElapsedTimer, kElapsedPeriod);
}

void CCaptureXrayDlg::SetStyles() {
    view_->SetText(CaptureText::Teeth, TeethText(permanentTeeth_, primaryTeeth_));
    view_->SetTextStyle(CaptureText::Teeth, {kBlack, true, {}});
    view_->SetTextStyle(CaptureText::TeethLabel, {kDarkBlue, true, {}});
    view_->SetTextStyle(CaptureText::StatusLabel, {kDarkBlue, true, {}});
}

void CCaptureXrayDlg::OnTimer(std::uintptr_t timerId) {
    if (timerId != kElapsedTimer)
        return;
    ++elapsedSeconds_;
    view_->SetText(CaptureText::Elapsed, ElapsedText(elapsedSeconds_));
    view_->SetTextStyle(CaptureText::Elapsed, {kBlue, true, {}});
}

void CCaptureXrayDlg::OnCancel(bool modifierHeld) {
    if (hooks_.cancel)
        hooks_.cancel(modifierHeld);
}

// Later end messages are ignored. An lParam of 0 gives OK and any other value gives Cancel; for
// example, 5 gives Cancel.
void CCaptureXrayDlg::OnEndMessage(std::intptr_t lParam) {
    if (endResult_)
        return;
    endResult_ = lParam == 0 ? DialogResult::Ok : DialogResult::Cancel;
    view_->LoopEnded(*endResult_);
}

void CCaptureXrayDlg::OnStatusLine(const std::string& line) {
    view_->AddStatusLine(line);
}

} // namespace ui
