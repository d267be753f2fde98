/*
 * Tests the simulator's setup parsing, the scaled clock, and a SimulatedSystem used as both driver
 * and enumerator under the device manager. The parse tests check the values of a two-sensor
 * reference file, the defaults for omitted attributes, and a set of malformed files that must be
 * refused. The SimulatedSystem tests write "simulator.xml" into the fixture's data directory
 * before Initialize, because the system reads it only until a Prepare succeeds.
 */
#include <gtest/gtest.h>

#include "hardware/DeviceStatus.h"
#include "simulator/SimulatedSystem.h"
#include "simulator/SimulatorConfig.h"
#include "tests/hardware/DevMgrFixture.h"

namespace {

using namespace devmgr_testing;
using simulator::DriverFamily;
using simulator::SimulatorSetup;

const char* const kContractExample =
    "<simulator time_scale=\"1\">\n"
    "  <sensor family=\"2000\" driver=\"ezusb\" serial=\"20001\" sensor_id=\"XCCD0100C\" "
    "memory=\"true\" exposure_ms=\"1500\"/>\n"
    "  <sensor family=\"TOVIRAY\" driver=\"cyusb\" serial=\"10051\" sensor_id=\"TR00042D\" "
    "exposure_ms=\"1500\"/>\n"
    "</simulator>\n";

SimulatorSetup Parsed(const std::string& text) {
    SimulatorSetup setup;
    // A parse failure is recorded together with the text, and the partly filled setup is still
    // returned.
    EXPECT_TRUE(simulator::ParseSimulatorSetup(text.c_str(), setup)) << text;
    return setup;
}

TEST(SimulatorSetup, ReadsEveryAttributeOfTheContract) {
    SimulatorSetup setup = Parsed(kContractExample);
    EXPECT_EQ(setup.timeScale, 1.0);
    ASSERT_EQ(setup.sensors.size(), 2u);
    const auto& first = setup.sensors[0];
    // Family "2000" maps to product id 0x2000 and "TOVIRAY" to 0x1005, while the driver attribute
    // selects the driver family.
    EXPECT_EQ(first.productId, 0x2000);
    EXPECT_EQ(first.presence.family, DriverFamily::EzUsb);
    EXPECT_EQ(first.presence.serial, "20001");
    EXPECT_EQ(first.sensorId, "XCCD0100C");
    EXPECT_EQ(setup.sensors[1].productId, 0x1005);
    EXPECT_EQ(setup.sensors[1].presence.family, DriverFamily::CyUsb);

    // The empty <sensor/> shows the defaults, and the second sensor sets each optional attribute.
    setup = Parsed("<simulator time_scale=\"0.01\"><sensor/>"
                   "<sensor family=\"1600\" vendor=\"046D\" memory=\"false\" sensor_id=\"\" "
                   "exposure_ms=\"never\" arrive_ms=\"2500\" unplug_ms=\"300\" "
                   "fail_request=\"7\"/></simulator>");
    EXPECT_EQ(setup.timeScale, 0.01);
    const auto& plain = setup.sensors[0];
    EXPECT_EQ(plain.productId, 0x2000);
    // The default vendor is 0x7A1C, and serials default to the sensor's position in the file, "1"
    // and "2".
    EXPECT_EQ(plain.presence.vendorId, 0x7A1C);
    EXPECT_EQ(plain.presence.serial, "1");
    EXPECT_EQ(plain.presence.family, DriverFamily::EzUsb);
    // With no sensor_id attribute the id is unset, while sensor_id="" gives an empty id.
    EXPECT_FALSE(plain.sensorId);
    EXPECT_TRUE(plain.memory);
    EXPECT_EQ(plain.exposureMs, 1500u);
    EXPECT_FALSE(plain.arriveMs);
    EXPECT_FALSE(plain.presence.unplugAfterArming);
    EXPECT_FALSE(plain.presence.failingRequest);
    const auto& odd = setup.sensors[1];
    EXPECT_EQ(odd.productId, 0x1600);
    EXPECT_EQ(odd.presence.vendorId, 0x046D);
    EXPECT_EQ(odd.presence.serial, "2");
    EXPECT_FALSE(odd.memory);
    EXPECT_EQ(odd.sensorId, "");
    // "never" leaves exposureMs unset.
    EXPECT_FALSE(odd.exposureMs);
    EXPECT_EQ(odd.arriveMs, 2500u);
    EXPECT_EQ(odd.presence.unplugAfterArming, 300u);
    EXPECT_EQ(odd.presence.failingRequest, 7u);
}

TEST(SimulatorSetup, RefusesWhatDoesNotRead) {
    // Each text breaks one rule: an unclosed element, the wrong root, a zero or non-numeric time
    // scale, an unknown family or driver, a vendor with a "0x" prefix, a non-boolean memory, a
    // non-numeric or negative time, a zero fail_request, or an empty serial.
    for (const char* text : {
             "<simulator><sensor></simulator>",
             "<simulators/>",
             "<simulator time_scale=\"0\"/>",
             "<simulator time_scale=\"fast\"/>",
             "<simulator><sensor family=\"ToviRay II\"/></simulator>",
             "<simulator><sensor vendor=\"0x7A1C\"/></simulator>",
             "<simulator><sensor driver=\"winusb\"/></simulator>",
             "<simulator><sensor memory=\"yes\"/></simulator>",
             "<simulator><sensor exposure_ms=\"soon\"/></simulator>",
             "<simulator><sensor arrive_ms=\"-5\"/></simulator>",
             "<simulator><sensor fail_request=\"0\"/></simulator>",
             "<simulator><sensor serial=\"\"/></simulator>",
         }) {
        SimulatorSetup setup;
        EXPECT_FALSE(simulator::ParseSimulatorSetup(text, setup)) << text;
    }
}

TEST(ScaledClockTest, RunsWaitsAndTimeOutsAtTheFactor) {
    auto base = std::make_shared<platform::VirtualClock>();
    base->Advance(1000);
    // Scaled time counts from the base time at construction and divides the elapsed base time by
    // the factor: 15 ms / 0.01 = 1500 ms.
    platform::ScaledClock clock(base, 0.01);
    EXPECT_EQ(clock.Milliseconds(), 0u);
    base->Advance(15);
    EXPECT_EQ(clock.Milliseconds(), 1500u);
    // A sleep advances the base by the requested time times the factor: 600000 * 0.01 = 6000 ms.
    clock.Sleep(600000);
    EXPECT_EQ(base->Milliseconds(), 1000u + 15u + 6000u);
}

// A simulated build's backend over the test's data directory.
class SimulatedSystemTest : public DevMgrTest {
protected:
    void SetUp() override {
        DevMgrTest::SetUp();
        // Points the fixture's driver member at this system, so the fixture's helpers act on it.
        driver = system;
        platform::SetUsbDriver(system);
        platform::SetDeviceEnumerator(system);
        manager = std::make_unique<CDevMgr>(host);
    }
    void TearDown() override {
        DevMgrTest::TearDown();
        // Resets the clock, because a time_scale other than 1 makes Prepare install a scaled clock
        // for the whole process.
        platform::SetClock(nullptr);
    }
    void WriteSimulatorXml(const std::string& text) {
        ASSERT_TRUE(testing_files::WriteFile(data.Path("simulator.xml"), text));
    }
    std::string Identify(std::size_t index) {
        DeviceRef device;
        std::string id = manager->GetDevice(index)->InstanceId();
        EXPECT_EQ(manager->CreateDevice(id, "", device), kDeviceOk) << LastErrorText();
        // The buffer is zeroed, so an Identify that writes nothing still yields an empty string.
        char buffer[32] = {};
        device->Identify(buffer);
        device->Close();
        return buffer;
    }

    std::shared_ptr<simulator::SimulatedSystem> system =
        std::make_shared<simulator::SimulatedSystem>();
};

TEST_F(SimulatedSystemTest, TheContractsSensorsBecomeDevices) {
    WriteSimulatorXml(kContractExample);
    ASSERT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
    // Instance ids are listed in lower case from vendor, product id and serial, and the next test
    // passes CreateDevice an upper-case id.
    EXPECT_EQ(InstanceIds(), (std::vector<std::string>{"usb\\vid_7a1c&pid_2000\\20001",
                                                       "usb\\vid_7a1c&pid_1005\\10051"}));
    EXPECT_EQ(Identify(0), "XCCD0100C");
    EXPECT_EQ(Identify(1), "TR00042D");
}

TEST_F(SimulatedSystemTest, WithoutAFileOneSensorOfClassDWithMemoryIsAttached) {
    ASSERT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
    EXPECT_EQ(InstanceIds(), std::vector<std::string>{"usb\\vid_7a1c&pid_2000\\1"});
    DeviceRef device;
    ASSERT_EQ(manager->CreateDevice("USB\\VID_7A1C&PID_2000\\1", "", device), 0);
    // Without a file, the default sensor has size class D and memory holding correction data.
    EXPECT_EQ(device->GetProperty("sensor_size"), "D");
    EXPECT_EQ(device->GetProperty("hw_correction_data"), "true");
}

TEST_F(SimulatedSystemTest, SensorsArriveFailAndLeaveAsTheFileSays) {
    WriteSimulatorXml("<simulator>"
                      "<sensor family=\"1600\"/>"
                      "<sensor serial=\"20002\" fail_request=\"3\"/>"
                      "<sensor family=\"TOVIRAY\" serial=\"10051\" arrive_ms=\"2000\"/>"
                      "</simulator>");
    // The sensors are attached at 500 ms, so the TOVIRAY sensor with arrive_ms="2000" is due at
    // 2500: it is still absent after 1999 more ms and present after one more.
    clock->Advance(500);
    ASSERT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
    EXPECT_EQ(InstanceIds(), std::vector<std::string>{"usb\\vid_7a1c&pid_2000\\20002"});
    DeviceRef device;
    // With fail_request="3" the device is still created with result 0, but the last error is the
    // failed ping.
    ASSERT_EQ(manager->CreateDevice("usb\\vid_7a1c&pid_2000\\20002", "", device), 0);
    EXPECT_EQ(LastErrorText(), "The hardware could not be pinged.  Please check the hardware "
                               "connection and then retry the operation.");
    clock->Advance(1999);
    Deliver();
    EXPECT_EQ(manager->DeviceCount(), 1u);
    clock->Advance(1);
    Deliver();
    EXPECT_EQ(manager->DeviceCount(), 2u);
}

TEST_F(SimulatedSystemTest, AMalformedFileIsReportedAndAttachesNothing) {
    WriteSimulatorXml("<simulator><sensor family=\"2000\" driver=\"usb\"/></simulator>");
    // The unknown driver "usb" fails the parse, so Initialize returns -8194 and the system
    // attaches nothing.
    EXPECT_EQ(manager->Initialize(nullptr), -8194);
    EXPECT_EQ(LastErrorText(), "The settings file '" + data.Path("simulator.xml") +
                                   "' could not be properly interrupted.  Please check the "
                                   "installation and then retry the operation.");
    EXPECT_TRUE(system->PresentUsbDevices().devices.empty());

    // Because the failed Prepare left the system unprepared, a corrected file and a second
    // Initialize attach the sensor.
    WriteSimulatorXml("<simulator><sensor serial=\"20001\"/></simulator>");
    EXPECT_EQ(manager->Initialize(nullptr), 0) << LastErrorText();
    EXPECT_EQ(manager->DeviceCount(), 1u);
}

TEST_F(SimulatedSystemTest, ATimeScaleRunsTheClockFaster) {
    WriteSimulatorXml("<simulator time_scale=\"0.01\"/>");
    ASSERT_EQ(manager->Initialize(nullptr), 0);
    // time_scale="0.01" replaces the current clock with a ScaledClock.
    EXPECT_NE(dynamic_cast<platform::ScaledClock*>(&platform::CurrentClock()), nullptr);
}

} // namespace
