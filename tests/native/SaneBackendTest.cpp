// The SANE backend's core in-process, over simulated sensors and virtual
// time: the device list, one open per sensor, option refusals, and how a scan
// ends (its image, no exposure, a cancel from another thread).

#include <gtest/gtest.h>

#include <sane/saneopts.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/DeviceEnumeration.h"
#include "platform/UsbDriver.h"
#include "sane/Backend.h"
#include "sane/Scanner.h"
#include "tests/hardware/PluginData.h"
#include "tests/native/HeldClock.h"
#include "tests/support/TestFiles.h"

namespace {

using tovi_sane::Backend;
using tovi_sane::Scanner;

// Each test installs a shared VirtualClock before it starts. TearDown destroys the backend first,
// then sets the USB driver, device enumerator and clock hooks back to null so the next test starts
// without them.
class SaneBackend : public ::testing::Test {
protected:
    void SetUp() override { platform::SetClock(clock); }
    void TearDown() override {
        backend.reset();
        platform::SetUsbDriver(nullptr);
        platform::SetDeviceEnumerator(nullptr);
        platform::SetClock(nullptr);
    }
    // One 2000-series sensor with these attributes; the family waits `timeout` ms for x-rays.
    void Start(const std::string& sensorAttributes, const std::string& timeout = "600000") {
        // The copied settings get a capture_timeout attribute on the first 2000-family SENSOR
        // element, made by replacing its opening text. The simulator file then describes one
        // sensor with serial S1 and the given attributes.
        std::string settings = plugin_data::ReadResource("settings.xml");
        const std::string family = "<SENSOR id=\"2000\"";
        settings.replace(settings.find(family), family.size(),
                         family + " capture_timeout=\"" + timeout + "\"");
        ASSERT_TRUE(testing_files::WriteFile(folder.Path("settings.xml"), settings));
        ASSERT_TRUE(testing_files::WriteFile(
            folder.Path("simulator.xml"), "<simulator>\n  <sensor family=\"2000\" serial=\"S1\" " +
                                              sensorAttributes + "/>\n</simulator>\n"));
        // The backend reads its data and simulator file from the temporary folder.
        backend = std::make_unique<Backend>(
            tovi_sane::BackendConfig{folder.Path(), folder.Path("simulator.xml")});
    }
    // An empty device name is passed. The status is checked against the expected one, and the
    // scanner is returned for the test to hold.
    std::unique_ptr<Scanner> Open(SANE_Status expected = SANE_STATUS_GOOD) {
        std::unique_ptr<Scanner> scanner;
        EXPECT_EQ(backend->Open("", scanner), expected);
        return scanner;
    }
    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    testing_files::TempDirectory folder;
    std::unique_ptr<Backend> backend;
};

std::string GetText(Scanner& scanner, SANE_Int option) {
    // The buffer is zero-filled, so the returned text ends at the option's terminator within 64
    // bytes.
    char text[64] = {};
    EXPECT_EQ(scanner.Settings().Get(option, text), SANE_STATUS_GOOD);
    return text;
}

SANE_Status SetText(Scanner& scanner, SANE_Int option, const char* text, SANE_Int* info = nullptr) {
    char value[64] = {};
    // Copying at most 63 bytes into a zeroed 64-byte buffer always leaves it terminated.
    std::strncpy(value, text, sizeof value - 1);
    return scanner.Settings().Set(option, value, info);
}

SANE_Word GetWord(Scanner& scanner, SANE_Int option) {
    SANE_Word word = 0;
    EXPECT_EQ(scanner.Settings().Get(option, &word), SANE_STATUS_GOOD);
    return word;
}

SANE_Status SetWord(Scanner& scanner, SANE_Int option, SANE_Word word, SANE_Int* info = nullptr) {
    return scanner.Settings().Set(option, &word, info);
}

TEST(SaneBackendConfig, ReadsItsLinesAndSanesFolders) {
    // Comment and blank lines are skipped, surrounding spaces and tabs are trimmed, and the
    // unknown keyword is ignored. The trailing carriage return is dropped from the simulator path.
    const tovi_sane::BackendConfig config = tovi_sane::ParseBackendConfig(
        "# comment\n\n  data\t/usr/share/tovi  \nunknown x\nsimulator /etc/sane.d/s.xml\r\n");
    EXPECT_EQ(config.dataDirectory, "/usr/share/tovi");
    EXPECT_EQ(config.simulatorFile, "/etc/sane.d/s.xml");
    using Folders = std::vector<std::string>;
    // A null or empty list gives just the default folder. Otherwise the colon-separated entries
    // are returned in order.
    EXPECT_EQ(tovi_sane::ConfigFolders(nullptr, "/etc/sane.d"), Folders{"/etc/sane.d"});
    EXPECT_EQ(tovi_sane::ConfigFolders("", "/etc/sane.d"), Folders{"/etc/sane.d"});
    EXPECT_EQ(tovi_sane::ConfigFolders("/a:/b", "/etc/sane.d"), (Folders{"/a", "/b"}));
    // A trailing colon appends the default folder.
    EXPECT_EQ(tovi_sane::ConfigFolders("/a:", "/etc/sane.d"), (Folders{"/a", "/etc/sane.d"}));
}

TEST_F(SaneBackend, ListsItsSensorOpensItOnceAndRefusesWhatCannotBe) {
    Start("");
    const SANE_Device** devices = nullptr;
    ASSERT_EQ(backend->GetDevices(&devices), SANE_STATUS_GOOD);
    ASSERT_NE(devices[0], nullptr);
    // The device name is built from the vendor and product IDs and the serial, lowercased: "S1"
    // becomes "s1".
    EXPECT_STREQ(devices[0]->name, "usb\\vid_7a1c&pid_2000\\s1");
    EXPECT_STREQ(devices[0]->vendor, "Tovi");
    EXPECT_STREQ(devices[0]->model, "2000 class C");
    EXPECT_STREQ(devices[0]->type, "intra-oral X-ray sensor");
    EXPECT_EQ(devices[1], nullptr);

    std::unique_ptr<Scanner> scanner = Open();
    ASSERT_NE(scanner, nullptr);
    // A second open of a held sensor is refused as busy. A serial that matches no sensor is
    // refused as invalid.
    Open(SANE_STATUS_DEVICE_BUSY);
    std::unique_ptr<Scanner> none;
    EXPECT_EQ(backend->Open("usb\\vid_7a1c&pid_2000\\nothing", none), SANE_STATUS_INVAL);
    // A held sensor is listed without being reset.
    ASSERT_EQ(backend->GetDevices(&devices), SANE_STATUS_GOOD);
    EXPECT_STREQ(devices[0]->model, "2000 class C");

    Scanner& s = *scanner;
    EXPECT_STREQ(s.Settings().Descriptor(tovi_sane::kDepth)->name, "depth");
    EXPECT_STREQ(s.Settings().Descriptor(tovi_sane::kResolution)->name, "resolution");
    // Resolution is read-only. It changes only through binning below.
    EXPECT_FALSE(SANE_OPTION_IS_SETTABLE(s.Settings().Descriptor(tovi_sane::kResolution)->cap));
    EXPECT_EQ(GetWord(s, tovi_sane::kNumOptions), 26);
    // Tooth "33" is refused. "8,9,a" is accepted and read back normalised as "8, 9, A".
    EXPECT_EQ(SetText(s, tovi_sane::kTeeth, "33"), SANE_STATUS_INVAL);
    EXPECT_EQ(SetText(s, tovi_sane::kTeeth, "8,9,a"), SANE_STATUS_GOOD);
    EXPECT_EQ(GetText(s, tovi_sane::kTeeth), "8, 9, A");
    // Depth 12, a posterior gamma of 6.0 and a "0 x 3" mask are each refused.
    EXPECT_EQ(SetWord(s, tovi_sane::kDepth, 12), SANE_STATUS_INVAL);
    EXPECT_EQ(SetWord(s, tovi_sane::kPosteriorGamma, SANE_FIX(6.0)), SANE_STATUS_INVAL);
    EXPECT_EQ(SetText(s, tovi_sane::kSharpeningMask, "0 x 3"), SANE_STATUS_INVAL);
    EXPECT_EQ(SetText(s, tovi_sane::kMedian, "Thorough"), SANE_STATUS_GOOD);
    EXPECT_EQ(GetText(s, tovi_sane::kMedian), "Thorough");
    EXPECT_EQ(SetWord(s, tovi_sane::kAnteriorGamma, SANE_FIX(1.5)), SANE_STATUS_GOOD);
    EXPECT_EQ(GetWord(s, tovi_sane::kAnteriorGamma), SANE_FIX(1.5));
    // The fixed-point option value is also stored in the sensor record as the double 1.5.
    EXPECT_EQ(s.Settings().Record().Double(SensorOptions::AnteriorGamma2000), 1.5);
    const SANE_Word full = GetWord(s, tovi_sane::kResolution);
    SANE_Int info = 0;
    // Binning asks the front end to reload both parameters and options. The resolution halves and
    // the record's FullResolution becomes 0.
    EXPECT_EQ(SetWord(s, tovi_sane::kBinned, SANE_TRUE, &info), SANE_STATUS_GOOD);
    EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS);
    EXPECT_EQ(GetWord(s, tovi_sane::kResolution), full / 2);
    EXPECT_EQ(s.Settings().Record().Int(SensorOptions::FullResolution), 0);

    // Releasing the scanner frees the sensor, so a new open succeeds.
    scanner.reset(); // the sensor is free again
    EXPECT_NE(Open(), nullptr);
}

TEST_F(SaneBackend, AScanEndsWithItsImageOrItsStatus) {
    Start("exposure_ms=\"300\"");
    std::unique_ptr<Scanner> scanner = Open();
    ASSERT_NE(scanner, nullptr);
    // 16-bit depth makes each pixel two bytes, hence bytes_per_line twice pixels_per_line.
    ASSERT_EQ(SetWord(*scanner, tovi_sane::kDepth, 16), SANE_STATUS_GOOD);
    // Scanning twice checks that Cancel after a finished frame leaves the scanner able to start
    // again.
    for (int scan = 0; scan < 2; ++scan) {
        ASSERT_EQ(scanner->Start(), SANE_STATUS_GOOD);
        EXPECT_TRUE(scanner->Scanning());
        SANE_Parameters parameters{};
        ASSERT_EQ(scanner->GetParameters(parameters), SANE_STATUS_GOOD);
        EXPECT_EQ(parameters.depth, 16);
        EXPECT_EQ(parameters.bytes_per_line, 2 * parameters.pixels_per_line);
        std::size_t total = 0;
        SANE_Byte buffer[4096];
        SANE_Int length = 0;
        // Read returns GOOD while data remains. The bytes summed before the first other status
        // must equal exactly one full frame.
        while (scanner->Read(buffer, sizeof buffer, length) == SANE_STATUS_GOOD)
            total += static_cast<std::size_t>(length);
        EXPECT_EQ(total, static_cast<std::size_t>(parameters.bytes_per_line) *
                             static_cast<std::size_t>(parameters.lines));
        scanner->Cancel(); // as front ends do after the last frame
    }
}

TEST_F(SaneBackend, NoExposureEndsAsAnEmptyFeederAndACancelStopsTheWait) {
    Start("exposure_ms=\"never\"", "2000");
    std::unique_ptr<Scanner> scanner = Open();
    ASSERT_NE(scanner, nullptr);
    // With a 2000 ms timeout and no exposure, the wait ends as an empty feeder and the scanner is
    // not left scanning.
    EXPECT_EQ(scanner->Start(), SANE_STATUS_NO_DOCS);
    EXPECT_FALSE(scanner->Scanning());
    // The scanner is released before TearDown destroys the backend it came from. SetUp then
    // reinstalls the clock for a second backend.
    scanner.reset();
    TearDown();
    SetUp();

    // The two-billion ms timeout means only a cancel can end this wait.
    Start("exposure_ms=\"never\"", "2000000000");
    scanner = Open();
    ASSERT_NE(scanner, nullptr);
    std::atomic<bool> started{false}, ended{false};
    // Once started is set, Cancel is repeated every millisecond until Start returns, so a cancel
    // arriving while Start waits ends it.
    std::thread canceller([&] {
        while (!ended) {
            if (started)
                scanner->Cancel(); // as a front end's signal handler would
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    started = true;
    const SANE_Status status = scanner->Start();
    ended = true;
    canceller.join();
    EXPECT_EQ(status, SANE_STATUS_CANCELLED);
    SANE_Byte byte = 0;
    SANE_Int length = 0;
    // After the cancelled start, a read also reports the cancellation instead of data.
    EXPECT_EQ(scanner->Read(&byte, 1, length), SANE_STATUS_CANCELLED);
}

TEST_F(SaneBackend, ACancelledScanLeavesTheSensorReadyForTheNext) {
    // The held clock replaces the fixture's virtual clock for this test only.
    auto held = std::make_shared<capture_testing::HeldClock>();
    platform::SetClock(held);
    Start("exposure_ms=\"300\"");
    std::unique_ptr<Scanner> scanner = Open();
    ASSERT_NE(scanner, nullptr);
    // The worker stands at its first wait until the cancel has reached the devices.
    held->HoldUntil([this] { return backend->Host().cancelled.load(); });
    std::atomic<bool> ended{false};
    std::thread canceller([&] {
        while (!ended) {
            // Cancel is repeated every millisecond until Start returns.
            scanner->Cancel();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const SANE_Status cancelled = scanner->Start();
    ended = true;
    canceller.join();
    // The clock is released only after the canceller has joined, so the held worker goes on to the
    // next scan.
    held->Release();
    EXPECT_EQ(cancelled, SANE_STATUS_CANCELLED);
    // The stopped channel is opened again for the next scan.
    ASSERT_EQ(scanner->Start(), SANE_STATUS_GOOD);
    SANE_Parameters parameters{};
    ASSERT_EQ(scanner->GetParameters(parameters), SANE_STATUS_GOOD);
    // A started scan after the cancel reports a frame with at least one line.
    EXPECT_GT(parameters.lines, 0);
    scanner->Cancel();
}

} // namespace
