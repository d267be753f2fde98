#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/WindowSystem.h"
#include "plugin/ui/CaptureDialogView.h"

namespace ui {

// What the capture dialog needs of the capture controller.
struct CaptureDialogHooks {
    // The sensor text sent with SendPreping when the dialog opens.
    std::function<std::string()> describeSensor;
    std::function<void(const std::string& text)> sendPreping;
    // Cancel pressed; the dialog stays open.
    std::function<void(bool modifierHeld)> cancel;
};

// CCaptureXrayDlg: the modeless dialog that stands open while a capture runs.
// Create, Show, RunModalLoop and Destroy run on the UI thread; PostEndMessage
// and AppendStatusLine may come from the capture worker.
class CCaptureXrayDlg final : private CaptureDialogEvents {
public:
    CCaptureXrayDlg(std::unique_ptr<CaptureDialogView> view, CaptureDialogHooks hooks);
    // A view of this build (DialogViews()).
    explicit CCaptureXrayDlg(CaptureDialogHooks hooks);
    ~CCaptureXrayDlg();
    CCaptureXrayDlg(const CCaptureXrayDlg&) = delete;
    CCaptureXrayDlg& operator=(const CCaptureXrayDlg&) = delete;

    // Before Create: the masks the teeth text is made from.
    void SetTeeth(unsigned permanentTeeth, unsigned primaryTeeth);
    // The modeless window; it opens minimised with its timer running.
    bool Create(void* parent);
    void Show();
    bool IsWindow() const;
    platform::WindowHandle Window() const;
    // Serves the thread's messages until the end message: OK for lParam 0,
    // Cancel otherwise. The first end message decides, even one that arrived
    // before the loop started. A window destroyed from outside, or WM_QUIT
    // (held for the caller to post again), ends it with Cancel.
    DialogResult RunModalLoop();
    // The worker's end message has come.
    bool EndReceived() const { return endResult_.has_value(); }
    // Stops the timer and destroys the window.
    void Destroy();

    // From any thread; false once the window is gone.
    bool PostEndMessage(std::intptr_t lParam);
    // Adds the line on the window's thread and waits for it, as SendMessage does.
    bool AppendStatusLine(const std::string& line);

    unsigned long ElapsedSeconds() const { return elapsedSeconds_; }

private:
    void OnOpening() override;
    void OnTimer(std::uintptr_t timerId) override;
    void OnCancel(bool modifierHeld) override;
    void OnEndMessage(std::intptr_t lParam) override;
    void OnStatusLine(const std::string& line) override;
    void SetStyles();

    bool LoopDone() const;

    std::unique_ptr<CaptureDialogView> view_;
    std::shared_ptr<platform::WindowSystem> windows_;
    CaptureDialogHooks hooks_;
    unsigned permanentTeeth_ = 0;
    unsigned primaryTeeth_ = 0;
    unsigned long elapsedSeconds_ = 0;
    std::optional<DialogResult> endResult_;
};

} // namespace ui
