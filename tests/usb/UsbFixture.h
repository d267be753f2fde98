#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hardware/DevMgr.h"
#include "hardware/StaticDeviceHost.h"
#include "platform/Clock.h"
#include "platform/DeviceEnumeration.h"
#include "platform/UsbBus.h"
#include "platform/UsbDriver.h"
#include "platform/posix/LibusbBus.h"
#include "simulator/Sensor2000.h"
#include "simulator/SensorToviRay.h"
#include "support/LastError.h"
#include "tests/hardware/PluginData.h"
#include "tests/support/TestFiles.h"
#include "tests/usb/EmulatedUsb.h"

namespace usb_testing {

inline std::unique_ptr<simulator::SensorFirmware> Sensor2000(const std::string& sensorId) {
    simulator::Sensor2000Config config;
    config.sensorId = sensorId;
    return std::make_unique<simulator::Sensor2000>(config);
}

inline std::unique_ptr<simulator::SensorFirmware> ToviRay(const std::string& sensorId) {
    simulator::SensorToviRayConfig config;
    config.sensorId = sensorId;
    return std::make_unique<simulator::SensorToviRay>(config);
}

// Emulated sensors on a umockdev bus, a virtual clock and an installed data
// directory; the libusb bus is made once the sensors are plugged in.
class UsbTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetClock(clock);
        host->dataDirectory = data.Path();
        ASSERT_TRUE(plugin_data::Install(data.Path()));
        SetLastErrorText("");
    }
    void TearDown() override {
        platform::SetUsbBus(nullptr);
        platform::SetClock(nullptr);
    }
    // The system's bus and enumeration over what is plugged in now.
    std::shared_ptr<platform::UsbBus> StartBus() {
        std::shared_ptr<platform::UsbBus> started = platform::MakeLibusbBus();
        platform::SetUsbBus(started);
        return started;
    }

    std::shared_ptr<platform::VirtualClock> clock = std::make_shared<platform::VirtualClock>();
    EmulatedBus bus;
    testing_files::TempDirectory data;
    std::shared_ptr<StaticDeviceHost> host = std::make_shared<StaticDeviceHost>();
};

} // namespace usb_testing
