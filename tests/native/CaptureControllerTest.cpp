/*
 * Drives the plugin's exported capture, configuration and options entry points against simulated
 * sensors through the CaptureTest fixture. The fixture attaches sensors to the driver simulator,
 * scripts the user's answers in the views, and collects status callbacks in StatusLog. A capture
 * is judged by its returned DIB, the error text, the options it leaves behind, the codes and order
 * of its statuses, the dialogs the views saw, and whether any device handle is still open. Failure
 * cases cover a cancelled selection, rejected settings, a pulled sensor, a missing exposure and a
 * dialog that cannot be made, each ending with the handles closed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "plugin/ui/options/PasswordGate.h"
#include "support/FileHelpers.h"
#include "support/LastError.h"
#include "tests/native/CaptureFixture.h"
#include "tests/native/LogFiles.h"

using capture_testing::CaptureTest;
using capture_testing::Status;
using capture_testing::StatusLog;
using ui::CaptureAction;
using ui::SelectSensorAction;

// These exports are declared here so the tests can call them directly.
SED_EXPORT int SED_CALL SEDPreUnmount();
SED_EXPORT int SED_CALL SEDDisplayOptions();
SED_EXPORT int SED_CALL SEDDisplayConfiguration();
SED_EXPORT void SED_CALL SEDGetCurrentSensorDefinition(char*, int);

namespace {

// True when some status has both this code and exactly this text.
bool HasStatus(const std::vector<Status>& statuses, int code, const std::string& text) {
    return std::any_of(statuses.begin(), statuses.end(), [&](const Status& status) {
        return status.code == code && status.text == text;
    });
}

bool HasStatusStartingWith(const std::vector<Status>& statuses, int code,
                           const std::string& start) {
    // rfind from position 0 can only match at the start, so this tests for a prefix.
    return std::any_of(statuses.begin(), statuses.end(), [&](const Status& status) {
        return status.code == code && status.text.rfind(start, 0) == 0;
    });
}

} // namespace

TEST_F(CaptureTest, AOneSensorCaptureSelectsItselfAndHandsOverTheImage) {
    Attach2000("S2000");
    // With one sensor attached, the selection dialog is still shown once and accepted before the
    // 8-bit DIB comes back.
    auto dib = Received(SEDCaptureImage(0, 0));
    ASSERT_EQ(dib.bitCount, 8) << ErrorText();
    EXPECT_GT(dib.width, 0);
    EXPECT_GT(dib.height, 0);

    // The single sensor confirmed itself in the capture-mode selection dialog.
    ASSERT_EQ(views->SelectionDialogs().size(), 1u);
    // The selection is written to the options: the family name, the sensor ID read from the
    // sensor, and the device ID with the serial S2000 in lower case as s2000.
    EXPECT_EQ(Options().Text(SensorOptions::DeviceName), "2000");
    EXPECT_EQ(Options().Text(SensorOptions::SensorId), "XCCD0100C");
    EXPECT_EQ(Options().Text(SensorOptions::DeviceId), "usb\\vid_7a1c&pid_2000\\s2000");

    const std::vector<Status> statuses = StatusLog::Instance().Statuses();
    ASSERT_FALSE(statuses.empty());
    // The first status is code 5 with the family and sensor ID, and the last is code 0 without
    // text. Code 0 appears only once.
    EXPECT_EQ(statuses.front().code, 5);
    EXPECT_EQ(statuses.front().text, "2000 XCCD0100C");
    EXPECT_TRUE(HasStatus(statuses, 6, "2000 XCCD0100C"));
    EXPECT_TRUE(HasStatusStartingWith(statuses, 5, "Flushing sensor "));
    EXPECT_TRUE(HasStatusStartingWith(statuses, 7, "Retrieving image "));
    EXPECT_TRUE(HasStatus(statuses, 7, "Normalize..."));
    EXPECT_EQ(statuses.back().code, 0);
    EXPECT_FALSE(statuses.back().hasText);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);

    // The dialog lines came from the worker; the dialog and the device are gone.
    ASSERT_EQ(views->CaptureDialogs().size(), 1u);
    const ui::CaptureDialogRecord dialog = views->CaptureDialogs()[0];
    EXPECT_TRUE(dialog.destroyed);
    // The dialog's loop ended with Ok, and its status lines include the exposure wait at 0%.
    EXPECT_EQ(dialog.loopResult, ui::DialogResult::Ok);
    EXPECT_NE(std::find(dialog.statusLines.begin(), dialog.statusLines.end(),
                        "Waiting for exposure.: Waiting for exposure (0%)"),
              dialog.statusLines.end());
    // No handle is left open, and the capture does not count as ended by the user.
    EXPECT_EQ(driver->OpenHandles(), 0u);
    EXPECT_EQ(SEDUserTerminated(), 0);

    // With the selection attached, the next capture asks nothing.
    EXPECT_EQ(Received(SEDCaptureImage16(0, 0)).bitCount, 16) << ErrorText();
    // No second selection dialog was shown.
    EXPECT_EQ(views->SelectionDialogs().size(), 1u);
}

TEST_F(CaptureTest, TheToviRayFrameKeepsItsGeometryInSixteenBits) {
    AttachToviRay("SRAY");
    Options().SetInt(SensorOptions::AutoOrient, 0);
    auto dib = Received(SEDCaptureImage16(0, 0));
    ASSERT_EQ(dib.bitCount, 16) << ErrorText();
    // Size D, 798 x 1070, less the shipped margins of 2 on every side.
    EXPECT_EQ(dib.width, 798 - 4);
    EXPECT_EQ(dib.height, 1070 - 4);
    // The ToviRay family stores TOVIRAY as its device name and reports it with its sensor ID under
    // status 6.
    EXPECT_EQ(Options().Text(SensorOptions::DeviceName), "TOVIRAY");
    EXPECT_TRUE(HasStatus(StatusLog::Instance().Statuses(), 6, "TOVIRAY TR2S0042D"));
}

TEST_F(CaptureTest, CancelDiscardsTheImageUnlessAModifierIsHeld) {
    // No exposure comes, and the sensor is waited for far longer than the test
    // takes: only the press of Cancel ends the wait.
    std::string settings = plugin_data::ReadResource("settings.xml");
    // The 2000 SENSOR element gets a capture_timeout attribute right after its id. The resource
    // must contain that element, since replace at npos would throw std::out_of_range.
    const std::string family = "<SENSOR id=\"2000\"";
    settings.replace(settings.find(family), family.size(),
                     family + " capture_timeout=\"2000000000\"");
    // The edited text replaces settings.xml in the fixture's data directory.
    ASSERT_TRUE(testing_files::WriteFile(data.Path() + "\\settings.xml", settings));
    simulator::Sensor2000Config config;
    config.exposureDelay.reset();
    Attach2000("S2000", config);
    // Cancel is pressed without a modifier once the dialog shows the exposure wait.
    views->Script(CaptureAction{false, "Waiting for exposure"});
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "Sensor capture cancelled by the user");
    EXPECT_EQ(SEDUserTerminated(), 1);
    const std::vector<Status> statuses = StatusLog::Instance().Statuses();
    // The abort is reported under code 8, once bare and once with progress starting at 0%, and no
    // Median status follows.
    EXPECT_TRUE(HasStatus(statuses, 8, "Aborting Capture"));
    EXPECT_TRUE(HasStatusStartingWith(statuses, 8, "Aborting Capture 0%\n"));
    EXPECT_FALSE(HasStatusStartingWith(statuses, 7, "Median"));
    EXPECT_EQ(views->CaptureDialogs().back().loopResult, ui::DialogResult::Cancel);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);

    // Shift held: a manual trigger, and the image of what the sensor collected.
    StatusLog::Instance().Clear();
    views->Script(CaptureAction{true, "Waiting for exposure"});
    // With Shift held, the same Cancel gives an 8-bit image, and the user-terminated flag returns
    // to 0.
    EXPECT_EQ(Received(SEDCaptureImage(0, 0)).bitCount, 8) << ErrorText();
    EXPECT_EQ(SEDUserTerminated(), 0);
    EXPECT_EQ(driver->OpenHandles(), 0u);
}

TEST_F(CaptureTest, RejectedDetectionSettingsStartNoWorker) {
    Attach2000();
    // Each case sets one detection field to a value the device refuses, together with the error
    // text that must result.
    const struct {
        SensorOptions::Offset field;
        std::int32_t value;
        const char* message;
    } cases[] = {
        {SensorOptions::Sensitivity2000, 9,
         "Unable to set detection sensitivity for Tovi USB II device."},
        {SensorOptions::Threshold2000, 0,
         "Unable to set detection threshold for Tovi USB II device."},
        {SensorOptions::IntegrationTime2000, 100,
         "Unable to set integration time for Tovi USB II device."},
    };
    for (const auto& rejected : cases) {
        // The options are restored after each case, so only one field is out of range at a time.
        // The final capture shows the restored values work.
        SensorOptions saved = Options();
        Options().SetInt(rejected.field, rejected.value);
        EXPECT_EQ(SEDCaptureImage16(0, 0), nullptr);
        EXPECT_EQ(ErrorText(), rejected.message);
        // No worker ran: the dialog is gone with the device, so no later Cancel
        // can report a cancelled capture outside any capture.
        EXPECT_FALSE(views->CaptureDialogs().back().loopResult.has_value());
        EXPECT_TRUE(views->CaptureDialogs().back().destroyed);
        EXPECT_EQ(driver->OpenHandles(), 0u);
        EXPECT_EQ(SEDUserTerminated(), 0);
        Options() = saved;
    }
    EXPECT_EQ(Received(SEDCaptureImage16(0, 0)).bitCount, 16) << ErrorText();
}

TEST_F(CaptureTest, SelectionFailuresAndTheirMessages) {
    // Nothing attached and the user cancels.
    views->Script(SelectSensorAction::Cancel());
    // With nothing attached and the selection cancelled, the capture returns null with this text.
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "The user did not select a sensor");
    // Called directly, FindSelectedSensor fails and leaves the no-devices text as the last error.
    EXPECT_TRUE(controller->Initialize());
    EXPECT_FALSE(controller->FindSelectedSensor());
    EXPECT_EQ(LastErrorText(), "No Tovi devices detected. Please check your hardware connection.");

    // A device ID of only spaces counts as no selection.
    Options().SetText(SensorOptions::DeviceId, "  ");
    EXPECT_FALSE(controller->CreateToviDevice());
    EXPECT_EQ(LastErrorText(), "No viable Tovi USB II sensor was selected in the sensor options; "
                               "the selected sensor system may no longer be available");
    Options().SetText(SensorOptions::DeviceName, "2000");
    Options().SetText(SensorOptions::DeviceId, " usb\\vid_7a1c&pid_2000\\gone ");
    // The spaces around the stored ID are trimmed in the message, and the stored device name 2000
    // names the hardware.
    EXPECT_FALSE(controller->CreateToviDevice());
    EXPECT_EQ(LastErrorText(),
              "Unable to create Tovi USB II device for device id: usb\\vid_7a1c&pid_2000\\gone. "
              "Please be sure that the 2000 hardware is plugged in and correctly configured and "
              "then retry the operation.");

    // The dialog cannot be made: the device is closed again.
    Attach2000();
    HostIdle();
    // Creating the next capture dialog fails.
    views->FailNextCaptureCreate();
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "Out of memory!  Unable to create Tovi USB II support window!");
    EXPECT_EQ(driver->OpenHandles(), 0u);
    // The code 0 count covers both SEDCaptureImage calls in this test, since the log is not
    // cleared between them.
    EXPECT_EQ(StatusLog::Instance().Count(0), 2);
}

TEST_F(CaptureTest, ASensorWithoutItsIdIsOfferedOncePerSensorFile) {
    // Three sensor files are placed in the module's Devices directory.
    ASSERT_TRUE(ksp::CreateDirectoryTree(module.Path() + "\\Devices"));
    for (const char* name : {"AAA.tovi", "BBB.tovi", "CCC.tovi"})
        ASSERT_TRUE(testing_files::WriteFile(module.Path() + "\\Devices\\" + name, "x"));
    simulator::Sensor2000Config config;
    // With memoryPresent false the sensor has no ID of its own. It is offered once per sensor
    // file, with the file name's stem, AAA, BBB or CCC, as the sensor ID.
    config.memoryPresent = false;
    Attach2000("NOID", config);
    ASSERT_TRUE(controller->Initialize());
    DeviceIdList devices;
    controller->GetDevices(devices);
    ASSERT_EQ(devices.size(), 3u);
    std::vector<std::string> ids;
    for (const _ToviDeviceId& device : devices) {
        EXPECT_EQ(device.deviceName, "2000");
        EXPECT_EQ(device.deviceId, "usb\\vid_7a1c&pid_2000\\noid");
        ids.push_back(device.sensorId);
    }
    // Sorting removes any dependence on the order GetDevices returns.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"AAA", "BBB", "CCC"}));
}

TEST_F(CaptureTest, ASensorPulledOutDuringTheCaptureEndsItAndTheNextOneWorks) {
    simulator::UsbPresence presence = Serial("GONE");
    // The sensor is set to disappear after arming, part way through the capture.
    presence.unplugAfterArming = 500;
    driver->Attach(simulator::Sensor2000Config{}, presence);
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "Device 2000 XCCD0100C has been removed.");
    EXPECT_EQ(views->CaptureDialogs().back().loopResult, ui::DialogResult::Cancel);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
    // No Device object outlives the failed capture, because the live count is back to the
    // fixture's value.
    EXPECT_EQ(Device::LiveDevices(), liveDevices);
    EXPECT_EQ(driver->OpenHandles(), 0u);

    // Plugged back in (under its own serial), the capture goes through.
    Attach2000("BACK");
    HostIdle();
    // The new serial BACK is stored in lower case as back.
    EXPECT_EQ(Received(SEDCaptureImage(0, 0)).bitCount, 8) << ErrorText();
    EXPECT_EQ(Options().Text(SensorOptions::DeviceId), "usb\\vid_7a1c&pid_2000\\back");
}

TEST_F(CaptureTest, AFailedExposureEndsTheCaptureWithTheDevicesMessage) {
    simulator::Sensor2000Config config;
    config.exposureDelay.reset();
    Attach2000("NOXRAY", config);
    // With no exposure and the default timeout, the capture fails with the device's own message,
    // and the loop ends as a Cancel.
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_FALSE(ErrorText().empty());
    EXPECT_EQ(views->CaptureDialogs().back().loopResult, ui::DialogResult::Cancel);
    EXPECT_EQ(driver->OpenHandles(), 0u);
    EXPECT_EQ(StatusLog::Instance().Count(0), 1);
}

TEST_F(CaptureTest, ConfigurationSensorDefinitionAndUnmount) {
    char text[64] = {};
    // Before any sensor is attached, the definition is this fixed text. Afterwards it is the
    // family and the sensor ID.
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "No Tovi USB II Sensor Detected");
    AttachToviRay();
    HostIdle();
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "TOVIRAY TR2S0042D");

    views->Script(SelectSensorAction::Ok());
    // SEDDisplayConfiguration returns 1 when the selection is accepted and 0 when it is cancelled,
    // each time through a selection dialog.
    EXPECT_EQ(SEDDisplayConfiguration(), 1);
    views->Script(SelectSensorAction::Cancel());
    EXPECT_EQ(SEDDisplayConfiguration(), 0);
    ASSERT_EQ(views->SelectionDialogs().size(), 2u);

    // SEDPreUnmount removes the manager's monitor window.
    EXPECT_NE(manager->MonitorWindow(), 0u);
    EXPECT_EQ(SEDPreUnmount(), 1);
    EXPECT_EQ(manager->MonitorWindow(), 0u);
}

TEST_F(CaptureTest, TheCaptureLogFollowsEveryStep) {
    Attach2000();
    // Logging is on for these two captures only, and each capture writes its own ToviLog file.
    Options().SetInt(SensorOptions::EnableLogging, 1);
    const auto before = log_files::LogFiles("ToviLog");
    auto dib = Received(SEDCaptureImage(0, 0));
    ASSERT_EQ(dib.bitCount, 8) << ErrorText();
    EXPECT_EQ(Received(SEDCaptureImage16(0, 0)).bitCount, 16) << ErrorText();
    Options().SetInt(SensorOptions::EnableLogging, 0);
    auto after = log_files::LogFiles("ToviLog");
    std::vector<std::string> created;
    // std::set_difference needs both lists sorted. The two new names are then taken in sorted
    // order, with the 8-bit capture's file first.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(created));
    ASSERT_EQ(created.size(), 2u);
    const std::string eightBit = created[0], sixteenBit = created[1];
    // The end line carries the returned DIB's width and height.
    const std::string end = "IFace::CaptureSingleImage()::End = Dim=(" + std::to_string(dib.width) +
                            ", " + std::to_string(dib.height) + ")";
    EXPECT_EQ(log_files::LinesStartingWith(eightBit, "IFace::CaptureSingleImage()::"),
              (std::vector<std::string>{
                  "IFace::CaptureSingleImage()::Begin",
                  "IFace::CaptureSingleImage()::Initialize",
                  "IFace::CaptureSingleImage()::SelectSensor",
                  "IFace::CaptureSingleImage()::CreateToviDevice",
                  "IFace::CaptureSingleImage()::CreateCaptureDlg",
                  "IFace::CaptureSingleImage()::CaptureImage",
                  "IFace::CaptureSingleImage()::DoModalCaptureDlg",
                  "IFace::CaptureSingleImage()::DestroyCaptureDlg",
                  "IFace::CaptureSingleImage()::CloseToviHardware",
                  end,
              }));
    EXPECT_EQ(log_files::LinesStartingWith(eightBit, "CaptureProc()::"),
              (std::vector<std::string>{
                  "CaptureProc()::Begin",
                  "CaptureProc()::CaptureImage",
                  "CaptureProc()::GetImage",
                  "CaptureProc()::Processing result",
                  "CaptureProc()::ProcessBitmapToImage",
                  "CaptureProc()::End",
              }));
    EXPECT_EQ(log_files::LinesStartingWith(eightBit, "DLL sending SendReady("),
              std::vector<std::string>{"DLL sending SendReady(2000 XCCD0100C)"});
    EXPECT_EQ(log_files::LinesStartingWith(eightBit, "IFace::CaptureImage()::"),
              (std::vector<std::string>{
                  "IFace::CaptureImage()::Begin",
                  "IFace::CaptureImage()::Setting properties",
                  "IFace::CaptureImage()::Creating capture thread",
                  "IFace::CaptureImage()::End",
              }));

    // The 16-bit capture writes the 8-bit text for the selection and none for the loop.
    const std::vector<std::string> steps16 =
        log_files::LinesStartingWith(sixteenBit, "IFace::CaptureSingleImage16Bit()::");
    EXPECT_EQ(log_files::LinesStartingWith(sixteenBit, "IFace::CaptureSingleImage()::"),
              std::vector<std::string>{"IFace::CaptureSingleImage()::SelectSensor"});
    // The 16-bit run has eight steps, and its CaptureImage is followed directly by
    // DestroyCaptureDlg.
    ASSERT_EQ(steps16.size(), 8u);
    EXPECT_EQ(steps16[4], "IFace::CaptureSingleImage16Bit()::CaptureImage");
    EXPECT_EQ(steps16[5], "IFace::CaptureSingleImage16Bit()::DestroyCaptureDlg");
    EXPECT_EQ(steps16[7].rfind("IFace::CaptureSingleImage16Bit()::End = Dim=(", 0), 0u);
    // The new log files are deleted so later runs start from the same set.
    for (const std::string& file : created)
        std::filesystem::remove(file);
}

TEST_F(CaptureTest, ReturnBinnedImageFromTheSheetReachesTheNextCapture) {
    Attach2000();
    Options().SetInt(SensorOptions::AutoOrient, 0);
    const auto full = Received(SEDCaptureImage16(0, 0));
    ASSERT_EQ(full.bitCount, 16) << ErrorText();

    // The gate forgets any earlier entry so the scripted password is asked for. It forgets again
    // afterwards so later tests start without it.
    ui::PasswordGate::Module().Forget();
    views->ScriptPassword(std::string("radiofennel"));
    // The script opens the Detection page, turns on returnBinnedImage and presses Ok.
    views->Script(ui::OptionsSheetAction::Open(ui::OptionsPage::Detection));
    views->Script(ui::OptionsSheetAction::Edit<ui::DetectionValues>(
        ui::OptionsPage::Detection,
        std::function<void(ui::DetectionValues&)>(
            [](ui::DetectionValues& values) { values.returnBinnedImage = true; })));
    views->Script(ui::OptionsSheetAction::Ok());
    SEDDisplayOptions();
    ui::PasswordGate::Module().Forget();
    // The change lands in the options as FullResolution 0.
    EXPECT_EQ(Options().Int(SensorOptions::FullResolution), 0);

    // "binned" set to "true": the sensor reads out 2 x 2 binned.
    const auto binned = Received(SEDCaptureImage16(0, 0));
    ASSERT_EQ(binned.bitCount, 16) << ErrorText();
    // 2 x 2 binning halves each side, so a bound of 6/10 of the full size leaves room for margins.
    EXPECT_LT(binned.width, full.width * 6 / 10);
    EXPECT_LT(binned.height, full.height * 6 / 10);
}
