// The capture controller's steps on the host's UI thread: sensor selection,
// the device, the capture dialog and the modal loop the capture waits in.

#include "plugin/ToviIFace.h"

#include <new>

#include "plugin/PlainBox.h"
#include "plugin/PluginState.h"
#include "plugin/SensorDescription.h"
#include "plugin/ui/PauseDialog.h"
#include "plugin/ui/SelectSensorDialog.h"
#include "plugin/ui/options/SensorOptionsDialog.h"
#include "support/ByteFields.h"
#include "support/LastError.h"
#include "support/LogChannels.h"
#include "support/TextFormat.h"
#include "support/Translation.h"

// The controller that the static OnNotify reaches. Each constructor claims it, and the destructor
// clears it only while it still points at that object, so destroying an older controller never
// unhooks a newer one.
std::atomic<CToviIFace*> CToviIFace::active_{nullptr};

namespace {

// The module-wide state that this controller shares with the dialogs and the worker: options,
// mainWindow, userTerminated and the capture flags.
PluginState& State() {
    return PluginModule::Instance().state;
}

const char* const kTag8 = "IFace::CaptureSingleImage()";
const char* const kTag16 = "IFace::CaptureSingleImage16Bit()";

} // namespace

// The most recently constructed controller becomes the one that notifications reach.
CToviIFace::CToviIFace(CDevMgr& manager, ImageEnhancer* enhancer)
    : manager_(manager), enhancer_(enhancer) {
    active_ = this;
}

// The steps run in this order: unhook notifications, join the worker, then drop the dialog and the
// device. The worker may still post to the dialog or use the device, so destroying either before
// the join would pull them out from under it.
CToviIFace::~CToviIFace() {
    CToviIFace* self = this;
    active_.compare_exchange_strong(self, nullptr);
    WaitForWorker();
    DestroyCaptureDlg();
    device_ = DeviceRef();
}

// The device manager is finalised before the enhancer is unloaded.
void CToviIFace::Finalize() {
    manager_.Finalize();
    // Closed while the host still runs, never from the module's unloading.
    if (enhancer_ != nullptr)
        enhancer_->Unload();
}

const CapturedImage* CToviIFace::CaptureSingleImage(unsigned permanentTeeth,
                                                    unsigned primaryTeeth) {
    return Capture(false, permanentTeeth, primaryTeeth);
}

const CapturedImage* CToviIFace::CaptureSingleImage16Bit(unsigned permanentTeeth,
                                                         unsigned primaryTeeth) {
    return Capture(true, permanentTeeth, primaryTeeth);
}

// This releases the previous capture's image and labels, so a pointer returned by the last capture
// is no longer valid. Clearing both message texts lets FinishCapture report only this capture's
// reasons.
void CToviIFace::BeginCapture(bool sixteenBit, unsigned permanentTeeth, unsigned primaryTeeth) {
    result_.Release();
    result_.SetSixteenBit(sixteenBit);
    labels_.Release();
    imageReady_ = false;
    removalText_.clear();
    stopText_.clear();
    permanentTeeth_ = permanentTeeth;
    primaryTeeth_ = primaryTeeth;
    State().userTerminated = 0;
}

// Each step returns nullptr at its first failure, and that step has already set its own error text
// or box. Only a 16-bit capture calls CloseToviHardware after a failed CreateToviDevice.
const CapturedImage* CToviIFace::Capture(bool sixteenBit, unsigned permanentTeeth,
                                         unsigned primaryTeeth) {
    BeginCapture(sixteenBit, permanentTeeth, primaryTeeth);
    const char* tag = sixteenBit ? kTag16 : kTag8;
    CaptureLog.Log("%s::Begin", tag);
    CaptureLog.Log("%s::Initialize", tag);
    if (!Initialize())
        return nullptr;
    CaptureLog.Log("%s::SelectSensor", kTag8); // both depths write this text
    if (!SelectSensor())
        return nullptr;
    CaptureLog.Log("%s::CreateToviDevice", tag);
    if (!CreateToviDevice()) {
        if (sixteenBit)
            CloseToviHardware();
        return nullptr;
    }
    return RunCaptureSteps(tag);
}

// A nullopt from RunWorkerUnderDialog means its cleanup is already done, so the method returns at
// once without calling FinishCapture.
const CapturedImage* CToviIFace::RunCaptureSteps(const char* tag) {
    CaptureLog.Log("%s::CreateCaptureDlg", tag);
    if (!CreateCaptureDlg()) {
        CloseToviHardware();
        return nullptr;
    }
    // The window system is held here so that FinishCapture can be followed by RepostQuit.
    std::shared_ptr<platform::WindowSystem> windows = platform::CurrentWindowSystem();
    bool ended = false;
    if (captureDialog_->IsWindow()) {
        std::optional<bool> result = RunWorkerUnderDialog(tag, *windows);
        if (!result)
            return nullptr;
        ended = *result;
    } else {
        // Closed while it was being created (from a status callback): no worker is started
        // for a capture that has already ended.
        StopWorker(windows->QuitReceived());
    }
    const CapturedImage* image = FinishCapture(tag, ended);
    // The host's own loop still has to see the WM_QUIT that ended ours.
    windows->RepostQuit();
    return image;
}

// The method returns true only when the dialog loop ended with OK, which is the worker's end
// message with lParam 0.
std::optional<bool> CToviIFace::RunWorkerUnderDialog(const char* tag,
                                                     platform::WindowSystem& windows) {
    CaptureLog.Log("%s::CaptureImage", tag);
    if (!CaptureImage()) {
        // No worker will end the dialog: a Cancel pressed later would reach no capture.
        DestroyCaptureDlg();
        CloseToviHardware();
        return std::nullopt;
    }
    if (!result_.IsSixteenBit())
        CaptureLog.Log("%s::DoModalCaptureDlg", tag);
    // If the loop ended without an end message (the window was destroyed or WM_QUIT arrived), the
    // worker is still running and has to be told to stop.
    const bool ended = DoModalCaptureDlg();
    if (!captureDialog_ || !captureDialog_->EndReceived())
        StopWorker(windows.QuitReceived());
    // A removal ends the loop while the worker may still be inside the device.
    WaitForWorker();
    return ended;
}

// The text recorded here differs for a program that is closing and for a window that was closed;
// FinishCapture reports it unless a removal message exists. The trigger is requested before the
// stop.
void CToviIFace::StopWorker(bool quitting) {
    stopText_ = Translate(quitting ? "The capture was cancelled because the program is closing."
                                   : "The capture was cancelled because its window was closed.");
    CaptureLog.Log("IFace::StopWorker()::%s", stopText_.c_str());
    State().userTerminated = 1;
    if (device_) {
        device_->RequestTrigger();
        device_->RequestStop();
    }
}

// logSteps is false only for a 16-bit capture that did not end, which skips its step logs. For
// example, an 8-bit capture that was cancelled logs DestroyCaptureDlg, CloseToviHardware and End.
// A removal text takes precedence over a stop text.
const CapturedImage* CToviIFace::FinishCapture(const char* tag, bool ended) {
    const bool logSteps = ended || !result_.IsSixteenBit();
    if (logSteps)
        CaptureLog.Log("%s::DestroyCaptureDlg", tag);
    DestroyCaptureDlg();
    if (logSteps)
        CaptureLog.Log("%s::CloseToviHardware", tag);
    CloseToviHardware();
    if (!removalText_.empty())
        SetLastErrorText(removalText_);
    else if (!stopText_.empty())
        SetLastErrorText(stopText_);
    // An image is returned only when all three hold. A capture that ended while no image was ready
    // returns nullptr without logging End.
    if (!ended || !imageReady_ || !result_.HasImage()) {
        if (!ended && logSteps)
            CaptureLog.Log("%s::End", tag);
        return nullptr;
    }
    const std::string end = FormatText("%s::End", tag);
    CaptureLog.Log("%s = Dim=(%lu, %lu)", end.c_str(), static_cast<unsigned long>(result_.Width()),
                   static_cast<unsigned long>(result_.Height()));
    return &result_;
}

// The join serves messages because a worker blocked in AppendStatusLine is waiting for this
// thread, so a plain join could deadlock. The reset makes a second call, such as the one in the
// destructor, do nothing.
void CToviIFace::WaitForWorker() {
    if (!worker_)
        return;
    worker_->JoinServingMessages();
    worker_.reset();
}

// Only success is cached, so a failed initialisation is tried again on the next call. On failure
// the user sees a plain box as well as the log entry.
bool CToviIFace::Initialize() {
    if (initialized_)
        return true;
    CaptureLog.Log("IFace::Initialize()::Begin");
    if (manager_.Initialize(&CToviIFace::OnNotify) >= 0) {
        initialized_ = true;
        CaptureLog.Log("IFace::Initialize()::End");
        return true;
    }
    const std::string text = FormatTranslated("Unable to initialize %s Device manager. %s",
                                              kSystemName, LastErrorText().c_str());
    ShowPlainBox(text);
    CaptureLog.Log("%s", text.c_str());
    return false;
}

// Each device adds one entry, or one per known device file when it reports no id. For example,
// three device files give three entries that share the family and instance. With no files the
// device adds nothing, and a device the manager returns as null is skipped.
void CToviIFace::GetDevices(DeviceIdList& devices) {
    CaptureLog.Log("IFace::GetDevices()::Begin");
    devices.clear();
    for (std::size_t index = 0; index < manager_.DeviceCount(); ++index) {
        DeviceRef device = manager_.GetDevice(index);
        if (!device)
            continue;
        char sensorId[kIdentifyBufferSize] = {};
        // Identifying resets the sensor and closes its channel: not the capture's.
        if (SensorInUse(*device))
            CopyBoundedText(sensorId, sizeof sensorId, device->SensorId());
        else
            device->Identify(sensorId);
        // The terminator is forced whatever Identify or the copy wrote.
        sensorId[kIdentifyBufferSize - 1] = 0;
        std::string lastSensorId = sensorId;
        if (!lastSensorId.empty()) {
            devices.push_back({device->FamilyKey(), lastSensorId, device->InstanceId()});
        } else {
            // A sensor that cannot tell its id is offered once per known sensor file.
            for (std::size_t file = 0; file < manager_.DeviceFileCount(); ++file) {
                lastSensorId = manager_.DeviceFile(file);
                devices.push_back({device->FamilyKey(), lastSensorId, device->InstanceId()});
            }
        }
        // After the file loop, lastSensorId holds the last file name, or is empty when there are
        // no files.
        CaptureLog.Log("Device %lu: '%s', '%s', '%s'", static_cast<unsigned long>(index + 1),
                       device->FamilyKey().c_str(), lastSensorId.c_str(),
                       device->InstanceId().c_str());
    }
    CaptureLog.Log("IFace::GetDevices()::End");
}

// The comparison is by object identity, so a different object for the same hardware does not count
// as in use.
bool CToviIFace::SensorInUse(const Device& device) const {
    return device_ && device_.get() == &device;
}

// The method returns false with a message when no devices are found. It returns false silently
// when devices exist but none matches the current options.
bool CToviIFace::FindSelectedSensor() {
    DeviceIdList devices;
    GetDevices(devices);
    if (devices.empty()) {
        SetTranslatedMessage("No Tovi devices detected. Please check your hardware connection.");
        return false;
    }
    const SensorOptions& options = State().options;
    for (const _ToviDeviceId& device : devices) {
        if (IsSelectedSensor(device, options))
            return true;
    }
    return false;
}

bool CToviIFace::SelectSensor() {
    if (FindSelectedSensor())
        return true;
    // A result other than Cancel counts as a selection; the dialog is given State().options to
    // work on.
    if (RunSelectionDialog(ui::SelectionMode::Capture) == ui::DialogResult::Cancel) {
        SetTranslatedMessage("The user did not select a sensor");
        return false;
    }
    return true;
}

// The options are taken first, so everything after this reads the snapshot. The device id is
// trimmed, but the sensor id is passed as it stands.
bool CToviIFace::CreateToviDevice() {
    CaptureLog.Log("IFace::CreateToviDevice()::Begin");
    TakeCaptureOptions();
    const SensorOptions& options = captureOptions_;
    const std::string deviceId = Trimmed(options.Text(SensorOptions::DeviceId));
    if (deviceId.empty()) {
        SetLastErrorText(FormatText("No viable %s sensor was selected in the sensor options; the "
                                    "selected sensor system may no longer be available",
                                    kSystemName));
        CaptureLog.Log("IFace::CreateToviDevice()::%s", LastErrorText().c_str());
        return false;
    }
    CaptureLog.Log("IFace::CreateToviDevice()::CreateDevice");
    DeviceRef device;
    // device_ is set only on success, so after a failure device_ keeps its earlier value.
    if (manager_.CreateDevice(deviceId, options.Text(SensorOptions::SensorId), device) >= 0) {
        device_ = std::move(device);
        CaptureLog.Log("IFace::CreateToviDevice()::End");
        return true;
    }
    SetLastErrorText(FormatText(
        "Unable to create %s device for device id: %s. Please be sure that the %s hardware is "
        "plugged in and correctly configured and then retry the operation.",
        kSystemName, deviceId.c_str(), options.Text(SensorOptions::DeviceName).c_str()));
    CaptureLog.Log("IFace::CreateToviDevice()::%s", LastErrorText().c_str());
    return false;
}

void CToviIFace::TakeCaptureOptions() {
    PluginState& state = State();
    captureOptions_ = state.options;
    // Any nonzero value turns the flag on; it and the raw-dump flag stay fixed for the rest of the
    // capture.
    state.captureExtendedFlush = captureOptions_.Int(SensorOptions::ExtendedFlush2000) != 0;
    state.captureSavesRawDump = state.saveRawDump;
}

// When no device is held, this only writes the log lines.
void CToviIFace::CloseToviHardware() {
    CaptureLog.Log("IFace::CloseToviHardware()::Begin");
    if (device_) {
        device_->Close();
        device_ = DeviceRef();
    }
    CaptureLog.Log("IFace::CloseToviHardware()::End");
}

void CToviIFace::ManualTrigger() {
    CaptureLog.Log("IFace::ManualTrigger()::Begin");
    if (device_)
        device_->RequestTrigger();
    CaptureLog.Log("IFace::ManualTrigger()::End");
}

// Only the cancel hook captures this. It stays valid because captureDialog_ is owned here and
// destroyed in the destructor.
ui::CaptureDialogHooks CToviIFace::DialogHooks() {
    return {[] { return DescribeSensor(); }, [](const std::string& text) { SendPreping(text); },
            [this](bool modifierHeld) { OnCancel(modifierHeld); }};
}

void CToviIFace::OnCancel(bool modifierHeld) {
    // Only a running capture can be cancelled.
    if (!worker_ || worker_->Finished())
        return;
    // With Ctrl, Shift or Alt held the press only triggers: the image is kept.
    if (!modifierHeld) {
        SetTranslatedMessage("Sensor capture cancelled by the user");
        State().userTerminated = 1;
    }
    // Both paths trigger the sensor; a cancel is told apart from a kept image only by
    // userTerminated and the message.
    ManualTrigger();
}

// Any previous dialog is destroyed first. name is still "Tovi" only when the allocation failed,
// and a failed Create reports the same out-of-memory text while the unowned dialog is freed on
// return.
bool CToviIFace::CreateCaptureDlg() {
    CaptureLog.Log("IFace::CreateCaptureDlg()::Begin");
    DestroyCaptureDlg();
    std::unique_ptr<ui::CCaptureXrayDlg> dialog(new (std::nothrow)
                                                    ui::CCaptureXrayDlg(DialogHooks()));
    const char* name = "Tovi";
    if (dialog) {
        dialog->SetTeeth(permanentTeeth_, primaryTeeth_);
        name = kSystemName;
        if (dialog->Create(State().mainWindow))
            captureDialog_ = std::move(dialog);
    }
    if (!captureDialog_) {
        SetTranslatedError("Out of memory!  Unable to create %s support window!", name);
        CaptureLog.Log("IFace::CreateCaptureDlg()::%s", LastErrorText().c_str());
        return false;
    }
    captureDialog_->Show();
    captureWindow_ = captureDialog_->Window();
    // The enhancer is given the dialog's window.
    if (enhancer_ != nullptr)
        enhancer_->SetWindow(reinterpret_cast<void*>(captureWindow_));
    CaptureLog.Log("IFace::CreateCaptureDlg()::End");
    return true;
}

// This always returns true. Zeroing captureWindow_ keeps the handle from outliving its dialog.
bool CToviIFace::DestroyCaptureDlg() {
    if (!captureDialog_)
        return true;
    CaptureLog.Log("IFace::DestroyCaptureDlg()::Begin");
    if (captureDialog_->IsWindow())
        captureDialog_->Destroy();
    captureDialog_.reset();
    captureWindow_ = 0;
    CaptureLog.Log("IFace::DestroyCaptureDlg()::End");
    return true;
}

// The result is false when there is no dialog or it has no window, so the loop is not entered.
bool CToviIFace::DoModalCaptureDlg() {
    return captureDialog_ && captureDialog_->IsWindow() &&
           captureDialog_->RunModalLoop() == ui::DialogResult::Ok;
}

bool CToviIFace::ShowPauseDialog() {
    return ui::CLayoutCapturePauseDlg().DoModal(State().mainWindow) == ui::DialogResult::Ok;
}

bool CToviIFace::ShowSelectionDialog() {
    return RunSelectionDialog(ui::SelectionMode::Normal) == ui::DialogResult::Ok;
}

// The hooks let the dialog initialise the manager and list devices through this controller, and
// that listing does not identify the sensor in use.
ui::DialogResult CToviIFace::RunSelectionDialog(ui::SelectionMode mode) {
    ui::SelectSensorHooks hooks{[this] { return Initialize(); },
                                [this](DeviceIdList& devices) { GetDevices(devices); }};
    ui::CSelectSensorDlg dialog(mode, State().options, std::move(hooks));
    return dialog.DoModal(State().mainWindow);
}

void CToviIFace::ShowOptionsSheet() {
    PluginState& state = State();
    ui::SensorOptionsHooks hooks;
    // The hardware summary is joined with newlines for the options sheet.
    hooks.hardwareSummary = [this] { return manager_.HardwareSummary("\n"); };
    // Options edited here reach only the next capture, because a running capture works on its own
    // snapshot.
    ui::CSensorOptionsDlg(state.options, state.saveRawDump, std::move(hooks))
        .DoModal(state.mainWindow);
}
