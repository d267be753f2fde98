/*
 * Exercises UserSpaceUsbIo and the libusb bus against emulated sensors: listing by vendor, the
 * command and reply endpoints, the codes for bad pipes and states, reset, stalled, short and
 * silent transfers, and a node denied to the user, whose error text must name the udev rule. Each
 * test plugs its sensors and injects its faults before StartBus. WithoutFileOverride drops the
 * thread's file-override capabilities for its scope, so the mode set by DenyAccess refuses the
 * open even when the tests run as root.
 */
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "hardware/UserSpaceUsbIo.h"
#include "tests/usb/UsbFixture.h"

namespace {

using namespace usb_testing;

// Its reply, as checked below, has bit 0x80 set in the first byte and echoes the other two bytes.
const std::uint8_t kEcho[] = {0x0E, 0xAA, 0x55};
const char* const kDeniedText =
    "The sensor at usb:1-2 could not be opened: permission denied.  Install the rule "
    "60-tovi-usb.rules in /etc/udev/rules.d and add the user to the plugdev group.";

// Root opens any node: the calling thread gives up overriding file modes for a while.
class WithoutFileOverride {
public:
    WithoutFileOverride() { Change(false); }
    ~WithoutFileOverride() { Change(true); }

private:
    // Reads the thread's capability sets, then clears the two override bits from the effective set
    // or restores them from the permitted set.
    void Change(bool allowed) {
        // Version 3 takes two data structs; pid 0 means the calling thread.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct sets[2] = {};
        syscall(SYS_capget, &header, sets);
        // Both capabilities are numbered below 32, so only the first data struct is touched.
        const std::uint32_t override = 1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH;
        // Restoring takes only bits still permitted, so a thread that never had them gains
        // nothing.
        sets[0].effective = allowed ? sets[0].effective | (sets[0].permitted & override)
                                    : sets[0].effective & ~override;
        syscall(SYS_capset, &header, sets);
    }
};

class UsbChannelTest : public UsbTest {
protected:
    EmulatedSensor& PlugSensor() { return bus.Plug(2, 0x2000, Sensor2000("XCCD0007A"), "A2000"); }

    // The echo sent, its reply read with the fault on the first reply URB.
    std::int32_t EchoWithFirstReplyFaulted(UrbFault fault, std::uint8_t* reply) {
        // Kept in the member so the test can read the sensor's counters after the echo.
        sensor = &PlugSensor();
        // Endpoint 0x81 is the reply endpoint; the fault hits its first URB.
        sensor->InjectFault(0x81, 1, fault);
        UserSpaceUsbIo io(StartBus());
        EXPECT_EQ(io.Open("usb:1-2"), 0);
        EXPECT_EQ(io.WriteCommand(kEcho, sizeof kEcho), 0);
        return io.ReadReply(reply);
    }

    EmulatedSensor* sensor = nullptr;
};

TEST_F(UsbChannelTest, ListsTheVendorsSensorsByPortPathAndSerial) {
    bus.Plug(2, 0x2000, Sensor2000("XCCD0007A"), "A2000");
    bus.Plug(5, 0x1005, ToviRay("TR2S0042D"), "B0042");
    // The bus is made after both plugs, so both sensors are present when it enumerates.
    std::vector<platform::UsbSensorInfo> sensors = StartBus()->Sensors(0x7A1C);
    ASSERT_EQ(sensors.size(), 2u);
    std::sort(sensors.begin(), sensors.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(sensors[0].path, "usb:1-2");
    EXPECT_EQ(sensors[0].productId, 0x2000);
    EXPECT_EQ(sensors[0].serial, "A2000");
    EXPECT_EQ(sensors[1].path, "usb:1-5");
    EXPECT_EQ(sensors[1].productId, 0x1005);
    EXPECT_EQ(sensors[1].serial, "B0042");
    // Another vendor id lists nothing.
    EXPECT_TRUE(platform::CurrentUsbBus()->Sensors(0x1234).empty());
}

TEST_F(UsbChannelTest, CommandsAndRepliesTravelOnTheirEndpoints) {
    EmulatedSensor& sensor = PlugSensor();
    UserSpaceUsbIo io(StartBus());
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    ASSERT_EQ(io.WriteCommand(kEcho, sizeof kEcho), 0);
    std::uint8_t reply[64] = {};
    ASSERT_EQ(io.ReadReply(reply), 0);
    EXPECT_EQ(reply[0], 0x8E);
    EXPECT_EQ(reply[1], 0xAA);
    EXPECT_EQ(reply[2], 0x55);
    // One URB on each endpoint: the command went out and the reply came back without a retry.
    EXPECT_EQ(sensor.Urbs(0x01), 1u);
    EXPECT_EQ(sensor.Urbs(0x81), 1u);
    // Nothing more to say: the read fails instead of waiting.
    EXPECT_EQ(io.ReadReply(reply), -4104);
}

TEST_F(UsbChannelTest, PipesAndStatesGiveTheChannelsCodes) {
    PlugSensor();
    UserSpaceUsbIo io(StartBus());
    std::uint8_t buffer[64] = {};
    // Reading before Open gives the not-open code.
    EXPECT_EQ(io.Read(1, buffer, 64), -4097);
    // A port with no sensor fails to open.
    EXPECT_EQ(io.Open("usb:1-7"), -4096);
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    // Reading pipes 0 and 2 and writing pipes 1 and 3 give the same code.
    EXPECT_EQ(io.Read(0, buffer, 64), -4098);
    EXPECT_EQ(io.Read(2, buffer, 64), -4098);
    EXPECT_EQ(io.Write(1, buffer, 3), -4098);
    EXPECT_EQ(io.Write(3, buffer, 3), -4098);
    // After Stop a write on a valid pipe fails with the transfer-failure code; reopening and then
    // closing brings back the not-open code.
    io.Stop();
    EXPECT_EQ(io.Write(0, kEcho, 3), -4104);
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    io.Close();
    EXPECT_EQ(io.Write(0, kEcho, 3), -4097);
}

TEST_F(UsbChannelTest, ResetClearsEveryEndpoint) {
    EmulatedSensor& sensor = PlugSensor();
    UserSpaceUsbIo io(StartBus());
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    ASSERT_EQ(io.Reset(), 0);
    // Each of the four endpoints has its halt cleared exactly once.
    for (std::uint8_t endpoint : {0x01, 0x81, 0x02, 0x86})
        EXPECT_EQ(sensor.ClearedHalts(endpoint), 1u) << int(endpoint);
}

TEST_F(UsbChannelTest, AStallIsClearedOnceAndTheTransferTriedAgain) {
    std::uint8_t reply[64] = {};
    // The first reply URB stalls, the channel clears the halt and the retried URB is served.
    EXPECT_EQ(EchoWithFirstReplyFaulted(UrbFault::Stall, reply), 0);
    EXPECT_EQ(reply[0], 0x8E);
    EXPECT_EQ(sensor->ClearedHalts(0x81), 1u);
}

TEST_F(UsbChannelTest, AShortReadFails) {
    std::uint8_t reply[64] = {};
    // Only half of the 64 reply bytes reaches the channel, so the read fails.
    EXPECT_EQ(EchoWithFirstReplyFaulted(UrbFault::Short, reply), -4104);
}

TEST_F(UsbChannelTest, AReplyThatNeverComesEndsWithTheTimeOut) {
    sensor = &PlugSensor();
    sensor->InjectFault(0x81, 1, UrbFault::Silent);
    UserSpaceUsbIo io(StartBus(), 20);
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    ASSERT_EQ(io.WriteCommand(kEcho, sizeof kEcho), 0);
    std::uint8_t reply[64] = {};
    // The silent reply URB is never answered, so the read ends with the failure code.
    EXPECT_EQ(io.ReadReply(reply), -4104);
    // The reply still waits in the sensor for the next read.
    EXPECT_EQ(io.ReadReply(reply), 0);
    EXPECT_EQ(reply[0], 0x8E);
}

TEST_F(UsbChannelTest, ASecondStallFails) {
    EmulatedSensor& sensor = PlugSensor();
    // Both the first command URB and its retry stall; the halt is cleared once between them and
    // the write gives up.
    sensor.InjectFault(0x01, 1, UrbFault::Stall);
    sensor.InjectFault(0x01, 2, UrbFault::Stall);
    UserSpaceUsbIo io(StartBus());
    ASSERT_EQ(io.Open("usb:1-2"), 0);
    EXPECT_EQ(io.WriteCommand(kEcho, sizeof kEcho), -4104);
    EXPECT_EQ(sensor.ClearedHalts(0x01), 1u);
    EXPECT_EQ(sensor.Urbs(0x01), 2u);
}

TEST_F(UsbChannelTest, ADeniedNodeNamesTheRule) {
    PlugSensor();
    // Access is denied before the bus is made, and Open runs inside WithoutFileOverride so that
    // root is refused too.
    bus.DenyAccess(2);
    UserSpaceUsbIo io(StartBus());
    std::int32_t status = 0;
    {
        WithoutFileOverride user;
        // The capabilities come back when user leaves the scope, before the checks.
        status = io.Open("usb:1-2");
    }
    EXPECT_EQ(status, -4096);
    EXPECT_EQ(LastErrorText(), kDeniedText);
}

TEST_F(UsbChannelTest, ACaptureFromADeniedSensorSaysWhy) {
    PlugSensor();
    bus.DenyAccess(2);
    StartBus();
    CDevMgr manager(host);
    ASSERT_EQ(manager.Initialize(nullptr), 0);
    ASSERT_EQ(manager.DeviceCount(), 1u);
    DeviceRef device;
    std::int32_t status = 0;
    {
        WithoutFileOverride user;
        // Creating the device succeeds without opening the node; the refusal shows at capture,
        // with a different code from the one Open gives.
        ASSERT_EQ(manager.CreateDevice(manager.GetDevice(0)->InstanceId(), "XCCD0007A", device), 0);
        status = device->CaptureImage();
    }
    EXPECT_EQ(status, -4097);
    EXPECT_EQ(LastErrorText(), kDeniedText);
}

TEST_F(UsbChannelTest, TheShippedRuleOpensBothProductsToThePlugdevGroup) {
    // Each product must have a line that gives the plugdev group mode 0660 on the vendor and
    // product ids.
    const std::string rule = plugin_data::ReadResource("60-tovi-usb.rules");
    for (const char* product : {"2000", "1005"})
        EXPECT_NE(rule.find(std::string("ATTR{idVendor}==\"7a1c\", ATTR{idProduct}==\"") + product +
                            "\", MODE=\"0660\", GROUP=\"plugdev\""),
                  std::string::npos)
            << product;
}

} // namespace
