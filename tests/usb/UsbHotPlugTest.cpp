#include "platform/WindowSystem.h"
#include "tests/usb/UsbFixture.h"

namespace {

using namespace usb_testing;

class UsbHotPlugTest : public UsbTest {
protected:
    // Dispatches the monitor's messages until the manager lists that many
    // devices; false when no report comes within a few seconds.
    static bool WaitForDevices(CDevMgr& manager, std::size_t count) {
        // libusb reads umockdev's uevents when it next looks at its list (a
        // real kernel's wake its monitor thread).
        platform::CurrentUsbBus()->Sensors(0x7A1C);
        auto windows = platform::CurrentWindowSystem();
        for (int i = 0; i < 50 && manager.DeviceCount() != count; ++i) {
            windows->WaitForMessages(100);
            windows->DispatchPending();
        }
        return manager.DeviceCount() == count;
    }
};

TEST_F(UsbHotPlugTest, SensorsPluggedInAndPulledOutAreHeard) {
    // The waits for the reports are real.
    platform::SetClock(nullptr);
    bus.Plug(2, 0x2000, Sensor2000("XCCD0007A"), "A2000");
    StartBus();
    CDevMgr manager(host);
    ASSERT_EQ(manager.Initialize(nullptr), 0) << LastErrorText();
    ASSERT_EQ(manager.DeviceCount(), 1u);

    bus.Plug(4, 0x1005, ToviRay("TR2S0042D"), "B0042");
    ASSERT_TRUE(WaitForDevices(manager, 2));
    bus.Unplug(2);
    ASSERT_TRUE(WaitForDevices(manager, 1));
    EXPECT_EQ(manager.GetDevice(0)->InstanceId(), "usb\\vid_7a1c&pid_1005\\1-4&b0042");
    EXPECT_EQ(manager.Finalize(), 0);
}

} // namespace
