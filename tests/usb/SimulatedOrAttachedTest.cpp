/*
 * Checks which sensors the manager lists once InstallSimulatedOrAttached has run with one sensor
 * plugged into the emulated bus. Without simulator.xml the attached sensor is listed under its
 * port path and serial; once the file is written into the data directory, the simulator's sensor
 * is listed instead.
 */
#include "simulator/SimulatedSystem.h"
#include "tests/usb/UsbFixture.h"

namespace {

using namespace usb_testing;

// The native plug-in's choice: the simulator's sensors when the data directory
// has "simulator.xml", the attached ones otherwise.
class SimulatedOrAttachedTest : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        bus.Plug(2, 0x1005, ToviRay("TR2S0042D"), "B0042");
        StartBus();
        simulator::InstallSimulatedOrAttached();
    }
    void TearDown() override {
        // Both installs are undone so later tests do not start with them.
        platform::SetDeviceEnumerator(nullptr);
        platform::SetUsbDriver(nullptr);
        UsbTest::TearDown();
    }

    // Gives the instance id only when exactly one device is listed, so an extra or missing device
    // fails the comparison.
    std::string OnlyInstanceId() {
        CDevMgr manager(host);
        EXPECT_EQ(manager.Initialize(nullptr), 0) << LastErrorText();
        return manager.DeviceCount() == 1 ? manager.GetDevice(0)->InstanceId() : "";
    }
};

TEST_F(SimulatedOrAttachedTest, WithoutSimulatorXmlTheAttachedSensorsAreListed) {
    EXPECT_EQ(OnlyInstanceId(), "usb\\vid_7a1c&pid_1005\\1-2&b0042");
}

TEST_F(SimulatedOrAttachedTest, WithSimulatorXmlTheSimulatorsSensorsAreListed) {
    ASSERT_TRUE(
        testing_files::WriteFile(data.Path("simulator.xml"),
                                 "<simulator><sensor family=\"2000\" serial=\"S1\"/></simulator>"));
    EXPECT_EQ(OnlyInstanceId(), "usb\\vid_7a1c&pid_2000\\s1");
}

} // namespace
