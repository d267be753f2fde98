// The capture worker and what feeds it: the detection settings written before
// it starts, its thread routine, and the device's notifications while it runs.

#include <stdexcept>

#include "plugin/Guarded.h"
#include "plugin/PlainBox.h"
#include "plugin/PluginState.h"
#include "plugin/SensorCapture.h"
#include "plugin/ToviIFace.h"
#include "support/LastError.h"
#include "support/LogChannels.h"
#include "support/TextFormat.h"
#include "support/Translation.h"

namespace {

PluginState& State() {
    return PluginModule::Instance().state;
}

bool RefusedWith(const char* format) {
    SetTranslatedError(format, kSystemName);
    CaptureLog.Log("IFace::CaptureImage()::%s", LastErrorText().c_str());
    return false;
}

} // namespace

// Returns as soon as the worker is started; the capture's end arrives later through the dialog's
// end message. Settings are written to the device before the worker exists, so the worker starts
// with them in place.
bool CToviIFace::CaptureImage() {
    if (!device_)
        return false;
    CaptureLog.Log("IFace::CaptureImage()::Begin");
    if (!ApplySettings())
        return false;
    CaptureLog.Log("IFace::CaptureImage()::Creating capture thread");
    if (!StartWorker()) {
        ShowPlainBox(Translate("The system was unable to create the necessary callback thread."));
        CaptureLog.Log("IFace::CaptureImage()::%s", LastErrorText().c_str());
        return false;
    }
    CaptureLog.Log("IFace::CaptureImage()::End");
    return true;
}

bool CToviIFace::ApplySettings() {
    // ApplyCaptureSettings returns null on success or a format naming the reason, which
    // RefusedWith translates into lastErrorText and logs.
    if (const char* refusal = ApplyCaptureSettings(*device_, captureOptions_))
        return RefusedWith(refusal);
    return true;
}

bool CToviIFace::StartWorker() {
    try {
        // The worker runs at time-critical priority. A thread that cannot be created surfaces as
        // an exception and becomes false.
        worker_ = std::make_unique<platform::Thread>([this] { CaptureProc(); },
                                                     platform::ThreadPriority::TimeCritical);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int CToviIFace::CaptureProc() {
    // Whatever goes wrong on this thread, the dialog hears the end of the capture.
    const int result = Guarded(-1, [this] { return RunCaptureProc(); });
    // A negative result can only be Guarded's fallback, since RunCaptureProc itself returns 0 or
    // 1.
    if (result < 0) {
        CaptureLog.Log("CaptureProc()::%s", LastErrorText().c_str());
        PostEndMessage(1);
        return 1;
    }
    return result;
}

int CToviIFace::RunCaptureProc() {
    CaptureLog.Log("CaptureProc()::Begin");
    std::unique_ptr<RawFrame> frame;
    const FrameResult taken = AcquireFrame(*device_, frame);
    if (taken == FrameResult::CaptureFailed) {
        PostEndMessage(1);
        CaptureLog.Log("CaptureProc()::FAILED");
        return 1;
    }
    if (taken == FrameResult::NoImage) {
        SetTranslatedError("Unable to get image data from %s interface.", kSystemName);
        CaptureLog.Log("CaptureProc()::%s", LastErrorText().c_str());
        PostEndMessage(1);
        return 1;
    }
    CaptureLog.Log("CaptureProc()::Processing result");
    // End parameter 0 reports a processed frame; 1 reports a failure or a user abort.
    std::intptr_t endParameter = 1;
    // When the user-terminated flag is set by the time the frame arrives, the frame is discarded
    // instead of processed.
    if (State().userTerminated != 0) {
        SendPause("Aborting Capture");
        frame.reset();
        CaptureLog.Log("CaptureProc()::User terminated process");
    } else {
        // Without an image the controller returns null with the hand-off's reason.
        ProcessFrame(std::move(frame));
        endParameter = 0;
    }
    PostEndMessage(endParameter);
    CaptureLog.Log("CaptureProc()::End");
    return 0;
}

void CToviIFace::ProcessFrame(std::unique_ptr<RawFrame> frame) {
    SendProcessing(FormatText("%s %s", device_->GetProperty("id").c_str(),
                              device_->GetProperty("sensor_id").c_str()));
    CaptureLog.Log("CaptureProc()::ProcessBitmapToImage");
    // The request carries this controller's tooth numbers and bit depth, and its status text goes
    // through SendProcessing.
    HandOffRequest request = HandOffRequestFor(*device_, captureOptions_, result_.IsSixteenBit(),
                                               permanentTeeth_, primaryTeeth_);
    request.sendProcessing = [](const std::string& text) { SendProcessing(text); };
    request.enhancer = enhancer_;
    request.labels = &labels_;
    imageReady_ = ProcessBitmapToImage(std::move(frame), request, result_.Images());
}

void CToviIFace::PostEndMessage(std::intptr_t lParam) {
    // After a removal the loop has ended already; the dialog ignores a second end.
    if (captureDialog_)
        captureDialog_->PostEndMessage(lParam);
}

std::string CToviIFace::SensorText() const {
    if (!device_)
        return " ";
    return device_->FamilyKey() + " " + device_->SensorId();
}

std::int32_t CToviIFace::OnNotify(const char* text, std::int32_t code, std::int32_t percent) {
    // Device notifications find their controller through active_. With none active the answer is
    // 0, and an exception inside Notify also becomes 0.
    CToviIFace* controller = active_.load();
    if (controller == nullptr)
        return 0;
    return Guarded(0, [&] { return controller->Notify(text, code, percent); });
}

std::int32_t CToviIFace::Notify(const char* text, std::int32_t code, std::int32_t percent) {
    NotificationTarget target;
    target.sensorText = SensorText();
    // Without a dialog, the target's line and cancel actions stay empty and
    // HandleDeviceNotification gets only the sensor text.
    if (captureDialog_) {
        ui::CCaptureXrayDlg* dialog = captureDialog_.get();
        target.appendLine = [dialog](const std::string& line) { dialog->AppendStatusLine(line); };
        target.endWithCancel = [this, dialog](const std::string& reason) {
            // The reason is stored before the end is posted, so it is in place when the dialog
            // ends with 1.
            removalText_ = reason;
            dialog->PostEndMessage(1);
        };
    }
    return HandleDeviceNotification(target, text != nullptr ? text : "", code, percent);
}
