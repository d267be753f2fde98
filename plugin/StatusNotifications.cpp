/*
 * Passes status to the host. Each Send* function calls the host callback with a fixed status code
 * (0, 5, 6, 7, 8), and logs first when the capture log is open. HandleDeviceNotification maps each
 * device code through ActOn to the status sent and a status word. It then appends "text: word
 * (percent%)" through the target's appendLine, and always returns 0.
 */
#include "plugin/StatusNotifications.h"

#include "plugin/PluginState.h"
#include "support/LastError.h"
#include "support/LogChannels.h"
#include "support/TextFormat.h"

namespace {

// The callback is read once from its shared value and used only if set. A null text reaches the
// host as null but the log as an empty string.
void Send(const char* name, int code, const std::string* text) {
    if (CaptureLog.IsLogOpen())
        CaptureLog.Log("DLL sending %s(%s)", name, text ? text->c_str() : "");
    const PluginState& state = PluginModule::Instance().state;
    const StatusCallback callback = state.statusCallback;
    if (callback != nullptr)
        callback(state.hostSensorId, code, text ? text->c_str() : nullptr);
}

// For example, "Flushing sensor" at 40 gives "Flushing sensor 40%" followed by the sensor text on
// a new line.
std::string ProgressText(const char* word, std::int32_t percent, const std::string& sensorText) {
    return FormatText("%s %d%%\n%s", word, percent, sensorText.c_str());
}

bool UserTerminated() {
    return PluginModule::Instance().state.userTerminated != 0;
}

// The status word of the code, after what the code asks for; null for 999.
const char* ActOn(const NotificationTarget& target, const std::string& text, std::int32_t code,
                  std::int32_t percent) {
    switch (code) {
    case 2: {
        const std::string progress = ProgressText("Flushing sensor", percent, target.sensorText);
        CaptureLog.Log("IFace::OnNotify()::Flush::%s", progress.c_str());
        SendPreping(progress);
        return "Flushing sensor";
    }
    case 3:
        // Ready is sent only at 0 percent, and only if the user has not already stopped the
        // capture.
        if (percent == 0 && !UserTerminated()) {
            SendReady(target.sensorText);
            CaptureLog.Log("IFace::OnNotify()::Waiting for exposure");
        }
        return "Waiting for exposure";
    case 4: {
        const bool aborting = UserTerminated();
        const char* word = aborting ? "Aborting Capture" : "Retrieving image";
        const std::string progress = ProgressText(word, percent, target.sensorText);
        CaptureLog.Log("IFace::OnNotify()::Retrieving::%s", progress.c_str());
        // While aborting, the progress goes out as a pause (code 8) in place of processing (code
        // 7).
        aborting ? SendPause(progress) : SendProcessing(progress);
        return word;
    }
    case 5: {
        // The untranslated sentence is logged, while its translation becomes the last-error text
        // and is handed to endWithCancel when one is set.
        const std::string sentence = FormatText("Device %s has been removed.", text.c_str());
        const std::string reason = Translate(sentence);
        SetLastErrorText(reason);
        CaptureLog.Log("IFace::OnNotify()::Device Removed::%s", sentence.c_str());
        if (target.endWithCancel)
            target.endWithCancel(reason);
        return "Device removed";
    }
    case 6:
        CaptureLog.Log("IFace::OnNotify()::Device plugged in");
        return "Device inserted";
    case 100: {
        const std::string progress = ProgressText("Waiting for sensor", percent, target.sensorText);
        CaptureLog.Log("IFace::OnNotify()::Waiting::%s", progress.c_str());
        SendPreping(progress);
        return "Waiting for sensor";
    }
    // Returns null, so no line is appended for this code.
    case 999:
        return nullptr;
    default:
        return "Unknown status";
    }
}

} // namespace

void SendTermination() {
    Send("SendTermination", 0, nullptr);
}
void SendPreping(const std::string& text) {
    Send("SendPreping", 5, &text);
}
void SendReady(const std::string& text) {
    Send("SendReady", 6, &text);
}
void SendProcessing(const std::string& text) {
    Send("SendProcessing", 7, &text);
}
void SendPause(const std::string& text) {
    Send("SendPause", 8, &text);
}

std::int32_t HandleDeviceNotification(const NotificationTarget& target, const char* deviceText,
                                      std::int32_t code, std::int32_t percent) {
    CaptureLog.Log("IFace::OnNotify()::Begin");
    CaptureLog.Log("IFace::OnNotify()::%s", target.sensorText.c_str());
    // A null device text is treated as empty, both for the removal sentence and for the appended
    // line.
    const std::string text = deviceText != nullptr ? deviceText : "";
    const char* word = ActOn(target, text, code, percent);
    if (word != nullptr && target.appendLine)
        target.appendLine(FormatText("%s: %s (%d%%)", text.c_str(), word, percent));
    CaptureLog.Log("IFace::OnNotify()::End");
    return 0;
}
