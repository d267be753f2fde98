/*
 * Tests how CDevMgr::Initialize reports a failure in each monitor step: window class registration,
 * hidden window creation, device notification registration and the first enumeration. Each test
 * also checks that a later Initialize on the same manager succeeds once the fault is cleared.
 * FaultyWindows wraps the system windows and FaultyBus wraps the fixture's simulated driver, and
 * each fails a step whenever that step's error field is non-zero. The fixture installs both
 * wrappers before creating the manager and attaches one 2000-series sensor.
 */
#include <gtest/gtest.h>

#include "tests/hardware/DevMgrFixture.h"
#include "tests/platform/ForwardingWindows.h"

namespace {

using namespace devmgr_testing;

// The system's windows, failing the steps a test names with the errors it names.
class FaultyWindows : public platform_testing::ForwardingWindows {
public:
    // A non-zero value is returned as the registration result in place of the system's; zero
    // forwards.
    std::uint32_t registerError = 0;
    std::uint32_t createError = 0;

    std::uint32_t RegisterWindowClass(const std::string& name,
                                      platform::WindowProcedure procedure) override {
        return registerError != 0 ? registerError
                                  : ForwardingWindows::RegisterWindowClass(name, procedure);
    }
    platform::WindowHandle CreateHiddenWindow(const std::string& className,
                                              std::uint32_t& error) override {
        if (createError == 0)
            return ForwardingWindows::CreateHiddenWindow(className, error);
        // Fails the way the real call does: a zero handle, with the error placed in the out
        // parameter.
        error = createError;
        return 0;
    }
};

// The simulated bus, failing the notification or the enumeration on demand.
class FaultyBus : public platform::DeviceEnumerator {
public:
    explicit FaultyBus(std::shared_ptr<simulator::SimulatedDriver> bus) : bus_(std::move(bus)) {}
    std::uint32_t notificationError = 0;
    std::uint32_t enumerationError = 0;

    bool Prepare(const std::string& directory) override { return bus_->Prepare(directory); }
    platform::UsbDeviceList PresentUsbDevices() override {
        if (enumerationError == 0)
            return bus_->PresentUsbDevices();
        // An empty device list flagged false, carrying the injected error.
        return {{}, false, enumerationError};
    }
    platform::DeviceNotification WatchUsbDevices(platform::WindowHandle window,
                                                 std::uint32_t& error) override {
        if (notificationError == 0)
            return bus_->WatchUsbDevices(window, error);
        error = notificationError;
        return 0;
    }
    // Stopping and message decoding always reach the simulated bus, so a notification obtained
    // before a fault was set can still be stopped.
    void StopWatching(platform::DeviceNotification notification) override {
        bus_->StopWatching(notification);
    }
    std::optional<platform::UsbDeviceChange>
    DeviceChangeOf(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return bus_->DeviceChangeOf(message, wParam, lParam);
    }

private:
    std::shared_ptr<simulator::SimulatedDriver> bus_;
};

class DevMgrMonitorTest : public DevMgrTest {
protected:
    void SetUp() override {
        DevMgrTest::SetUp();
        // Installed before the manager is created, so its Initialize goes through the faulty
        // wrappers.
        platform::SetWindowSystem(windows);
        platform::SetDeviceEnumerator(bus);
        manager = std::make_unique<CDevMgr>(host);
        Attach2000("20001");
    }
    void TearDown() override {
        // The manager is destroyed before the window system is reset, so whatever it releases on
        // destruction still goes through the installed windows.
        manager.reset();
        platform::SetWindowSystem(nullptr);
        DevMgrTest::TearDown();
    }

    // Initialize fails with the message, and succeeds once the fault is gone.
    void ExpectFailureThenRecovery(std::uint32_t& fault, const std::string& message) {
        // Every injected fault must give -8194 and the exact message, and leave no monitor window
        // behind.
        EXPECT_EQ(manager->Initialize(nullptr), -8194);
        EXPECT_EQ(LastErrorText(), message);
        EXPECT_EQ(manager->MonitorWindow(), 0u);
        // Clears the fault through the reference, so the same manager retries with the step
        // working and must then list the fixture's one sensor and own a window.
        fault = 0;
        EXPECT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
        EXPECT_EQ(manager->DeviceCount(), 1u);
        EXPECT_NE(manager->MonitorWindow(), 0u);
    }

    std::shared_ptr<FaultyWindows> windows = std::make_shared<FaultyWindows>();
    // Member initialisers run before SetUp, so bus already wraps the fixture's driver when SetUp
    // installs it.
    std::shared_ptr<FaultyBus> bus = std::make_shared<FaultyBus>(driver);
};

TEST_F(DevMgrMonitorTest, AClassThatCannotBeRegisteredFailsInitialize) {
    windows->registerError = 5;
    ExpectFailureThenRecovery(windows->registerError,
                              "The monitor class could not be registered with the operating "
                              "system (OS error = 5).");
}

TEST_F(DevMgrMonitorTest, AWindowThatCannotBeCreatedFailsInitialize) {
    windows->createError = 8;
    ExpectFailureThenRecovery(windows->createError,
                              "The monitor class could not be created (OS error = 8).");
}

TEST_F(DevMgrMonitorTest, ANotificationThatCannotBeRegisteredFailsInitialize) {
    bus->notificationError = 13;
    ExpectFailureThenRecovery(bus->notificationError,
                              "The monitor class could not be registered (OS error = 13).");
}

TEST_F(DevMgrMonitorTest, AnEnumerationThatCannotStartFailsInitialize) {
    bus->enumerationError = 1784;
    ExpectFailureThenRecovery(bus->enumerationError,
                              "No devices could be located on this computer (OS error = 1784).");
}

// A class already registered under "KUsbWnd" must not make Initialize fail, and once a monitor is
// installed a second InstallMonitor is refused.
TEST_F(DevMgrMonitorTest, AClassRegisteredBeforeIsUsedAndASecondMonitorRefused) {
    // Registered through FaultyWindows with no fault set, so the registration reaches the system.
    ASSERT_EQ(windows->RegisterWindowClass(
                  "KUsbWnd", [](platform::WindowHandle, std::uint32_t, std::uintptr_t,
                                std::intptr_t) { return platform::MessageResult{0}; }),
              0u);
    EXPECT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
    EXPECT_FALSE(manager->InstallMonitor());
}

} // namespace
