/*
 * Captures whole frames through the device manager from emulated sensors and compares each with a
 * capture of the same sensor id through the simulator's own driver, for every id of both families.
 * Capture runs the manager's steps in order, Initialize, CreateDevice, CaptureImage and GetImage,
 * and returns the first failing status. SimulatedCapture installs its own driver, enumerator and
 * clock for its run and puts the fixture's back. The removal tests check a sensor unplugged
 * mid-frame and which of several plugged products the manager lists.
 */
#include <cstring>

#include "hardware/RawFrame.h"
#include "simulator/SimulatedDriver.h"
#include "tests/usb/UsbFixture.h"

namespace {

using namespace usb_testing;

struct Case {
    std::uint16_t productId;
    const char* sensorId;
};

std::unique_ptr<simulator::SensorFirmware> FirmwareFor(const Case& sensor) {
    // Product 0x2000 gets the Sensor2000 firmware; any other product gets the other family's.
    return sensor.productId == 0x2000 ? Sensor2000(sensor.sensorId) : ToviRay(sensor.sensorId);
}

// Frames match when their geometry and all stride-times-height bytes are equal, padding included.
bool SameFrame(const RawFrame& a, const RawFrame& b) {
    if (a.width != b.width || a.height != b.height || a.stride != b.stride)
        return false;
    return std::memcmp(a.pixels.get(), b.pixels.get(),
                       static_cast<std::size_t>(a.stride) * a.height) == 0;
}

class UsbCaptureTest : public UsbTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override {
        platform::SetDeviceEnumerator(nullptr);
        platform::SetUsbDriver(nullptr);
        UsbTest::TearDown();
    }

    // The first sensor of a fresh device manager, opened for the sensor id,
    // captured and read; the status of the first step that fails.
    std::int32_t Capture(const std::string& sensorId, std::unique_ptr<RawFrame>& frame) {
        CDevMgr manager(host);
        if (std::int32_t status = manager.Initialize(nullptr); status != 0)
            return status;
        // Any count but one is reported as -1 rather than as a manager status.
        if (manager.DeviceCount() != 1)
            return -1;
        DeviceRef device;
        const std::string instanceId = manager.GetDevice(0)->InstanceId();
        if (std::int32_t status = manager.CreateDevice(instanceId, sensorId, device); status != 0)
            return status;
        if (std::int32_t status = device->CaptureImage(); status != 0)
            return status;
        return device->GetImage(frame);
    }

    // The same sensor through the simulator's own driver and enumeration.
    std::unique_ptr<RawFrame> SimulatedCapture(const Case& sensor) {
        auto driver = std::make_shared<simulator::SimulatedDriver>();
        simulator::UsbPresence presence;
        // The serial differs from the emulated sensor's, which is harmless since only the frames
        // are compared.
        presence.serial = "S0001";
        if (sensor.productId == 0x2000) {
            simulator::Sensor2000Config config;
            config.sensorId = sensor.sensorId;
            driver->Attach(config, presence);
        } else {
            simulator::SensorToviRayConfig config;
            config.sensorId = sensor.sensorId;
            driver->AttachToviRay(config, presence);
        }
        platform::SetUsbDriver(driver);
        platform::SetDeviceEnumerator(driver);
        // A fresh virtual clock keeps this run's timing apart from the fixture's clock, which is
        // put back afterwards.
        platform::SetClock(std::make_shared<platform::VirtualClock>());
        std::unique_ptr<RawFrame> frame;
        EXPECT_EQ(Capture(sensor.sensorId, frame), 0) << LastErrorText();
        // Removed before returning so the simulator's driver does not outlive this call.
        platform::SetDeviceEnumerator(nullptr);
        platform::SetUsbDriver(nullptr);
        platform::SetClock(clock);
        return frame;
    }
};

TEST_P(UsbCaptureTest, AWholeCaptureGivesTheSimulatorsImage) {
    const Case sensor = GetParam();
    bus.Plug(3, sensor.productId, FirmwareFor(sensor), "E0001");
    StartBus();
    std::unique_ptr<RawFrame> frame;
    ASSERT_EQ(Capture(sensor.sensorId, frame), 0) << LastErrorText();
    // Taken after the emulated capture, since SimulatedCapture replaces the enumerator while it
    // runs.
    std::unique_ptr<RawFrame> expected = SimulatedCapture(sensor);
    ASSERT_TRUE(frame && expected);
    // Keeps both captures from agreeing on an empty or tiny frame.
    EXPECT_GT(frame->width * frame->height, 100000u);
    EXPECT_TRUE(SameFrame(*frame, *expected));
}

INSTANTIATE_TEST_SUITE_P(EverySize, UsbCaptureTest,
                         ::testing::Values(Case{0x2000, "XCCD0007A"}, Case{0x2000, "XCCD0007B"},
                                           Case{0x2000, "XCCD0007C"}, Case{0x2000, "XCCD0007D"},
                                           Case{0x1005, "TR2S0042C"}, Case{0x1005, "TR2S0042D"}));

class UsbRemovalTest : public UsbTest {};

TEST_F(UsbRemovalTest, ASensorRemovedMidFrameEndsTheCaptureWithAFailure) {
    EmulatedSensor& sensor = bus.Plug(3, 0x2000, Sensor2000("XCCD0007A"), "E0001");
    // The 40th image URB unplugs the device, so the capture fails partway through a frame.
    sensor.InjectFault(0x86, 40, UrbFault::Unplug);
    StartBus();
    CDevMgr manager(host);
    ASSERT_EQ(manager.Initialize(nullptr), 0);
    ASSERT_EQ(manager.DeviceCount(), 1u);
    DeviceRef device;
    ASSERT_EQ(manager.CreateDevice(manager.GetDevice(0)->InstanceId(), "XCCD0007A", device), 0);
    EXPECT_NE(device->CaptureImage(), 0);
    EXPECT_TRUE(sensor.Unplugged());
    // Later submits fail with ENODEV before reaching ServeBulk, so the count stops at 40.
    EXPECT_EQ(sensor.Urbs(0x86), 40u);
}

TEST_F(UsbRemovalTest, TheManagerFindsEachFamilyWithItsIdentity) {
    bus.Plug(2, 0x2000, Sensor2000("XCCD0007A"), "A2000");
    // With an empty serial the expected instance id ends at the port path, with no serial after
    // it.
    bus.Plug(4, 0x1005, ToviRay("TR2S0042D"), "");
    // The expected list leaves this product out, so only two ids may be found.
    bus.Plug(6, 0x2001, Sensor2000("XCCD0007A"), "FOREIGN");
    StartBus();
    CDevMgr manager(host);
    ASSERT_EQ(manager.Initialize(nullptr), 0);
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < manager.DeviceCount(); ++i)
        ids.push_back(manager.GetDevice(i)->InstanceId());
    // Sorted so the comparison does not depend on enumeration order.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"usb\\vid_7a1c&pid_1005\\1-4",
                                             "usb\\vid_7a1c&pid_2000\\1-2&a2000"}));
}

} // namespace
