/*
 * Drives the plugin's exported SED entry points as a host would, against a scripted TestController
 * installed in the PluginModule singleton and headless message boxes that record what would have
 * been shown. Each test's SetUp resets the module, installs a fresh controller and boxes, and
 * registers CountStatus so that status code 0 notifications are counted as terminations. TearDown
 * detaches both and resets again. Tests flip controller flags to make captures throw, run out of
 * memory or re-enter SEDCaptureImage. They then check the returned handle, the error text, the
 * shown boxes, the termination count and the module state.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "platform/GlobalMemory.h"
#include "platform/HeadlessMessageBoxes.h"
#include "platform/LocalTime.h"
#include "plugin/Logs.h"
#include "plugin/PluginState.h"
#include "support/Environment.h"
#include "support/FileHelpers.h"
#include "tests/native/LogFiles.h"
#include "tests/support/TestFiles.h"

// The exports are declared here so the tests call them through SED_CALL exactly as a host binary
// would.
SED_EXPORT void* SED_CALL SEDCaptureImage(unsigned, unsigned);
SED_EXPORT void* SED_CALL SEDCaptureImage16(unsigned, unsigned);
SED_EXPORT void SED_CALL SEDGroupStarted();
SED_EXPORT int SED_CALL SEDGroupEnded();
SED_EXPORT int SED_CALL SEDUserTerminated();
SED_EXPORT void SED_CALL SEDGetErrorMessage(char*, int);
SED_EXPORT void SED_CALL SEDGetCurrentSensorID(char*, int);
SED_EXPORT void SED_CALL SEDGetCurrentSensorDefinition(char*, int);
SED_EXPORT void SED_CALL SEDSetConfigurationAndOptions(const void*, unsigned);
SED_EXPORT void SED_CALL SEDSetStatusCallback(StatusCallback);
SED_EXPORT void SED_CALL SEDSetTranslateCallback(TranslateCallback);
SED_EXPORT int SED_CALL SEDGetImageInfo(char*, int);
SED_EXPORT void* SED_CALL SEDGetDiagnosticMessage(int);
SED_EXPORT int SED_CALL SEDAddNewSensor();
SED_EXPORT int SED_CALL SEDPostMount();
SED_EXPORT int SED_CALL SEDPreUnmount();
SED_EXPORT int SED_CALL SEDDisplayOptions();
SED_EXPORT void SED_CALL SEDGetDICOMInfo(void*);

namespace {

// Every capture hands out a one-byte zeroed block, so a returned handle whose block size is 1
// proves the controller's image was the one handed over.
class OneByteImage : public CapturedImage {
public:
    platform::GlobalHandle CreatePackedDIB() const override {
        return platform::GlobalAllocZeroed(1);
    }
};

// Scripted controller: counts captures and can re-enter the exports mid-capture.
class TestController : public CaptureController {
public:
    bool Initialize() override { return initializes; }
    void GetDevices(DeviceIdList& out) override { out = devices; }
    const CapturedImage* CaptureSingleImage(unsigned, unsigned) override { return Capture(); }
    const CapturedImage* CaptureSingleImage16Bit(unsigned, unsigned) override { return Capture(); }
    bool ShowPauseDialog() override {
        ++pauses;
        return pauseContinues;
    }
    bool ShowSelectionDialog() override { return false; }
    void ShowOptionsSheet() override {}
    void Finalize() override { ++finalizes; }

    // Both capture overrides share this body. It counts the call first, so a capture that throws
    // is still counted. It then throws an int, throws bad_alloc, or re-enters SEDCaptureImage and
    // keeps that result in `nested`, before returning the image.
    const CapturedImage* Capture() {
        ++captures;
        if (throws)
            throw 42;
        if (runsOutOfMemory)
            throw std::bad_alloc();
        if (reenter)
            nested = SEDCaptureImage(0, 0);
        return &image;
    }

    bool initializes = true;
    bool pauseContinues = true;
    bool reenter = false;
    bool throws = false;
    bool runsOutOfMemory = false;
    int captures = 0;
    int pauses = 0;
    int finalizes = 0;
    // Starts non-null so a test can tell a refused nested capture, which stores nullptr, from one
    // that was never attempted.
    void* nested = reinterpret_cast<void*>(1);
    DeviceIdList devices;
    OneByteImage image;
};

// Counts status notifications with code 0, which these tests read as capture terminations; SetUp
// resets it.
int terminations = 0;
void SED_CALL CountStatus(int, int code, const char*) {
    terminations += code == 0 ? 1 : 0;
}
// Models a host whose callback throws at termination, to check that the capture still ends and
// leaves nothing active.
void SED_CALL ThrowOnTermination(int, int code, const char*) {
    if (code == 0)
        throw std::runtime_error("host failure");
}
// Answers every translation with printf directives, so a test can see whether translated texts are
// only copied or are ever expanded as formats.
void SED_CALL Hostile(const char*, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "%s", "%s %s %n %x");
}
// Brackets each translated text, so a test can see which messages went through translation; "Out
// of memory" comes back as "[Out of memory]".
void SED_CALL Shout(const char* text, char* out, int size) {
    std::snprintf(out, static_cast<size_t>(size), "[%s]", text);
}

class Exports : public ::testing::Test {
protected:
    // Reset runs first, and only then are the fresh controller and message boxes installed. Raw
    // pointers are kept for the test while ownership moves to the module and the platform.
    void SetUp() override {
        PluginModule::Instance().Reset();
        auto owned = std::make_unique<TestController>();
        controller = owned.get();
        PluginModule::Instance().SetController(std::move(owned));
        auto ownedBoxes = std::make_unique<platform::HeadlessMessageBoxes>();
        boxes = ownedBoxes.get();
        platform::SetMessageBoxes(std::move(ownedBoxes));
        terminations = 0;
        SEDSetStatusCallback(CountStatus);
    }
    // Detaches the controller and boxes, then resets the module, so neither objects nor state
    // carry into the next test.
    void TearDown() override {
        PluginModule::Instance().SetController(nullptr);
        platform::SetMessageBoxes(nullptr);
        PluginModule::Instance().Reset();
    }
    // Reads the module's current error text through the export, as a host would, into a 512-byte
    // buffer.
    std::string ErrorText() {
        char text[512];
        SEDGetErrorMessage(text, sizeof text);
        return text;
    }

    TestController* controller = nullptr;
    platform::HeadlessMessageBoxes* boxes = nullptr;
};

} // namespace

// The first argument 0x3 ends up in state.permanentTeeth. A finished capture reports exactly one
// termination and drops captureActive back to 0.
TEST_F(Exports, CaptureHandsOverTheImageAndTerminatesOnce) {
    void* dib = SEDCaptureImage(0x3, 0);
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(platform::GlobalBlockSize(dib), 1u);
    platform::GlobalFreeBlock(dib);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(PluginModule::Instance().state.permanentTeeth, 0x3u);
    EXPECT_EQ(PluginModule::Instance().state.captureActive, 0);
}

// The nested call made from inside Capture gets nullptr, while the outer capture still returns its
// image. Only one call reaches the controller, only one termination is reported, and one warning
// box is shown carrying the same text as the error.
TEST_F(Exports, ReentrantCaptureIsRefusedWithTheWarningBox) {
    controller->reenter = true;
    void* dib = SEDCaptureImage(0, 0);
    ASSERT_NE(dib, nullptr);
    platform::GlobalFreeBlock(dib);
    EXPECT_EQ(controller->nested, nullptr);
    EXPECT_EQ(controller->captures, 1);
    EXPECT_EQ(terminations, 1);
    const std::string text = "A Tovi USB II capture is currently in process.  You cannot start "
                             "another acquisition until the current one is finished.";
    EXPECT_EQ(ErrorText(), text);
    auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "Capture Already Active");
    EXPECT_EQ(shown[0].text, text);
    EXPECT_EQ(shown[0].style, 0x52030u);
}

// Group pausing with pauses enabled: the first 8-bit capture and a 16-bit capture show no pause
// dialog. The next 8-bit capture does show one, and declining it returns nullptr and sets the
// user-terminated flag. The group count stays at 1, so only the first 8-bit capture was counted.
// Two terminations were reported, and ending the group returns 0 and zeroes the count.
TEST_F(Exports, PauseDialogOnlyFromTheSecondEightBitCaptureOfAGroup) {
    PluginModule::Instance().state.options.SetInt(SensorOptions::PauseBetweenGroupCaptures, 1);
    SEDGroupStarted();
    platform::GlobalFreeBlock(SEDCaptureImage(0, 0));
    EXPECT_EQ(controller->pauses, 0);
    platform::GlobalFreeBlock(SEDCaptureImage16(0, 0));
    EXPECT_EQ(controller->pauses, 0);
    controller->pauseContinues = false;
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(controller->pauses, 1);
    EXPECT_EQ(SEDUserTerminated(), 1);
    EXPECT_EQ(ErrorText(), "The user cancelled the capture process.");
    EXPECT_EQ(PluginModule::Instance().state.groupCaptureCount, 1);
    EXPECT_EQ(terminations, 2); // the aborted call never passed the guard
    EXPECT_EQ(SEDGroupEnded(), 0);
    EXPECT_EQ(PluginModule::Instance().state.groupCaptureCount, 0);
}

TEST_F(Exports, SensorTextsAndSelection) {
    char text[64];
    SEDGetCurrentSensorID(text, sizeof text);
    EXPECT_STREQ(text, "<Tovi USB II Sensor>");
    // A size of 5 leaves room for four characters and the terminator, which gives "<Tov".
    SEDGetCurrentSensorID(text, 5);
    EXPECT_STREQ(text, "<Tov");

    // With no devices listed, the definition reports that none was detected and clears the stored
    // DeviceName.
    PluginModule::Instance().state.options.SetText(SensorOptions::DeviceName, "2000");
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "No Tovi USB II Sensor Detected");
    EXPECT_EQ(PluginModule::Instance().state.options.Text(SensorOptions::DeviceName), "");

    // DeviceId and SensorId match case-insensitively ("USB#B" against "usb#b"), and the text
    // echoes the stored sensor id. When the SensorId matches no device, the first listed device is
    // reported instead.
    controller->devices = {{"TOVIRAY", "T1", "usb#a"}, {"2000", "XCCD42", "usb#b"}};
    auto& options = PluginModule::Instance().state.options;
    options.SetText(SensorOptions::DeviceId, "USB#B");
    options.SetText(SensorOptions::SensorId, "xccd42");
    options.SetText(SensorOptions::DeviceName, "2000");
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "2000 xccd42");
    options.SetText(SensorOptions::SensorId, "other");
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "TOVIRAY T1");

    // When Initialize fails, the host buffer is left untouched and exactly one box is shown.
    controller->initializes = false;
    std::strcpy(text, "untouched");
    SEDGetCurrentSensorDefinition(text, sizeof text);
    EXPECT_STREQ(text, "untouched");
    ASSERT_EQ(boxes->Shown().size(), 1u);
    EXPECT_EQ(boxes->Shown()[0].text, "Unable to initialize Tovi USB II hardware interface..");
}

// The Add New Sensor box text is not translated, while the cancel message is. Setting
// groupCaptureCount to 1 makes the next capture the group's second, so the pause dialog appears
// and the declined pause returns nullptr.
TEST_F(Exports, TranslatedMessagesAndHostBuffers) {
    SEDSetTranslateCallback(Shout);
    SEDAddNewSensor(); // not a translated text
    controller->pauseContinues = false;
    PluginModule::Instance().state.options.SetInt(SensorOptions::PauseBetweenGroupCaptures, 1);
    SEDGroupStarted();
    PluginModule::Instance().state.groupCaptureCount = 1;
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "[The user cancelled the capture process.]");
    auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "The 'Add New Sensor' feature is not required for the Tovi USB II system.");
    EXPECT_EQ(shown[0].caption, "ToviUSBII");

    // Null or zero-size host buffers are left alone: image info returns 0, a size-0 error request
    // writes nothing, and diagnostic indices -1 and 0 give nullptr.
    EXPECT_EQ(SEDGetImageInfo(nullptr, 0), 0);
    char none[4] = "abc";
    SEDGetErrorMessage(none, 0);
    EXPECT_STREQ(none, "abc");
    EXPECT_EQ(SEDGetDiagnosticMessage(-1), nullptr);
    EXPECT_EQ(SEDGetDiagnosticMessage(0), nullptr);
}

// A controller throwing a non-standard exception is caught inside the export. The capture ends
// with nullptr, one termination, captureActive at 0 and some error text. The next capture then
// succeeds.
TEST_F(Exports, FailingControllerNeitherEscapesNorLeavesTheCaptureActive) {
    controller->throws = true;
    EXPECT_EQ(SEDCaptureImage16(0, 0), nullptr);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(PluginModule::Instance().state.captureActive, 0);
    EXPECT_FALSE(ErrorText().empty());
    controller->throws = false;
    void* dib = SEDCaptureImage16(0, 0);
    EXPECT_NE(dib, nullptr);
    platform::GlobalFreeBlock(dib);
}

// Add New Sensor, a plain capture and a refused nested capture all run under the hostile
// translation. The final error text keeps %n and %x verbatim.
TEST_F(Exports, TranslationsAreNeverUsedAsFormats) {
    SEDSetTranslateCallback(Hostile);
    EXPECT_EQ(SEDAddNewSensor(), 1);
    platform::GlobalFreeBlock(SEDCaptureImage(0, 0));
    controller->reenter = true;
    platform::GlobalFreeBlock(SEDCaptureImage(0, 0));
    EXPECT_EQ(ErrorText(), "Tovi USB II %s %n %x");
}

// The virtual clock makes the closing timestamp reproducible, because the expected line is built
// from the same clock. NextLogPath predicts each log file's path before the export creates it.
TEST_F(Exports, LoggingWritesTheMainAndCaptureLogsBesideTheHost) {
    platform::SetClock(std::make_shared<platform::VirtualClock>());
    SensorOptions& options = PluginModule::Instance().state.options;
    options.SetInt(SensorOptions::EnableLogging, 1);
    std::string mainPath = log_files::NextLogPath("ToviUSBIIMain", "ToviMainLog");
    EXPECT_EQ(SEDPostMount(), 1);
    EXPECT_TRUE(MainLog.IsLogOpen());
    ASSERT_TRUE(ksp::FileExists(mainPath)) << mainPath;

    std::string capturePath = log_files::NextLogPath("ToviUSBIIICap", "ToviLog");
    platform::GlobalFreeBlock(SEDCaptureImage(0, 0));
    // Each capture's log is closed once that capture ends, with its closing line last. The second
    // path is predicted before the re-entrant capture opens its own file.
    EXPECT_FALSE(CaptureLog.IsLogOpen()); // each capture has a file of its own
    EXPECT_EQ(log_files::LinesAfterHeader(capturePath).back().rfind("Logging closed @ ", 0), 0u);
    std::string secondCapturePath = log_files::NextLogPath("ToviUSBIIICap", "ToviLog");
    controller->reenter = true;
    platform::GlobalFreeBlock(SEDCaptureImage(0, 0));
    // The expected lines show that a record gets a Begin and End pair, while the null record logs
    // only Begin.
    char record[1584] = {};
    record[0] = 4;
    SEDGetDICOMInfo(record);
    SEDGetDICOMInfo(nullptr);
    EXPECT_EQ(SEDPreUnmount(), 1);

    // Turning logging off and opening the options closes the main log. The expected lines end with
    // a blank line and the closing timestamp.
    options.SetInt(SensorOptions::EnableLogging, 0);
    SEDDisplayOptions();
    EXPECT_FALSE(MainLog.IsLogOpen());
    const std::string refused = "Error: A Tovi USB II capture is currently in process.  You cannot "
                                "start another acquisition until the current one is finished.";
    std::vector<std::string> expected = {"PostMount()",
                                         "SEDCaptureImage()::Begin",
                                         "SEDCaptureImage()::Converting to an HGLOBAL",
                                         "SEDCaptureImage()::HGLOBAL conversion complete",
                                         "SEDCaptureImage()::End",
                                         "SEDCaptureImage()::Begin",
                                         refused, // the nested capture, refused first

                                         "SEDCaptureImage()::Converting to an HGLOBAL",
                                         "SEDCaptureImage()::HGLOBAL conversion complete",
                                         "SEDCaptureImage()::End",
                                         "SEDGetDICOMInfo()::Begin",
                                         "SEDGetDICOMInfo()::End",
                                         "SEDGetDICOMInfo()::Begin",
                                         "PreUnMount()",
                                         "",
                                         "Logging closed @ " +
                                             platform::LongDateTimeText(platform::CalendarNow())};
    // Compares the whole main log after its header, so an extra, missing or reordered line fails
    // the test.
    EXPECT_EQ(log_files::LinesAfterHeader(mainPath), expected);
    platform::SetClock(nullptr);
    ksp::DeleteFile(mainPath);
    ksp::DeleteFile(capturePath);
    ksp::DeleteFile(secondCapturePath);
}

// The bad_alloc ends the capture with the translated "Out of memory" text and no active capture.
TEST_F(Exports, AMemoryFailureLeavesTheTranslatedTextAndEndsTheCapture) {
    SEDSetTranslateCallback(Shout);
    controller->runsOutOfMemory = true;
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr);
    EXPECT_EQ(ErrorText(), "[Out of memory]");
    EXPECT_EQ(PluginModule::Instance().state.captureActive, 0);
    SEDSetTranslateCallback(nullptr);
}

// The termination callback throws. The capture still returns nullptr and leaves captureActive at
// 0, and after CountStatus is restored the next capture succeeds.
TEST_F(Exports, ACaptureEndedByAnExceptionLeavesNoCaptureActive) {
    SEDSetStatusCallback(ThrowOnTermination);
    EXPECT_EQ(SEDCaptureImage(0, 0), nullptr); // the image is freed, not handed over
    EXPECT_EQ(PluginModule::Instance().state.captureActive, 0);
    SEDSetStatusCallback(CountStatus);
    void* dib = SEDCaptureImage(0, 0);
    ASSERT_NE(dib, nullptr);
    platform::GlobalFreeBlock(dib);
}
