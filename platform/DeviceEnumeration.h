#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/WindowSystem.h"

namespace platform {

using DeviceNotification = std::uintptr_t;

// A USB device as the system lists it; what the system could not read is none.
struct UsbDeviceEntry {
    // "USB\VID_vvvv&PID_pppp\<device id>": vendor, product and the device's own id.
    std::optional<std::string> instanceId;
    // Names the driver family: the kernel driver's class key, or kUserSpaceDriverKey.
    std::optional<std::string> driverKey;
    // What the sensor's channel opens.
    std::optional<std::string> path;
    std::optional<std::string> description;
};

// The present devices. A list that could not start is empty and not started; one
// that ended early keeps what was read before, with the system's error.
struct UsbDeviceList {
    std::vector<UsbDeviceEntry> devices;
    bool started = true;
    std::uint32_t error = 0;
};

// A device arrived or left. An arrival says nothing more (the present devices
// are listed again); a removal names the device's instance id, or nothing when
// the system could not tell which.
struct UsbDeviceChange {
    bool removal = false;
    std::string instanceId;
};

// The system's USB devices and their arrivals and removals: SetupAPI and device
// broadcasts on Windows, libusb natively, simulated sensors in the simulated builds.
class DeviceEnumerator {
public:
    virtual ~DeviceEnumerator() = default;
    // Reads what the backend needs from the plug-in data directory when the
    // device manager initialises; false with the reason in lastErrorText.
    virtual bool Prepare(const std::string& dataDirectory) = 0;
    virtual UsbDeviceList PresentUsbDevices() = 0;
    // Arrivals and removals reach the window as messages that DeviceChangeOf reads.
    // 0 with the system's error.
    virtual DeviceNotification WatchUsbDevices(WindowHandle window, std::uint32_t& error) = 0;
    virtual void StopWatching(DeviceNotification notification) = 0;
    // The change a message to a watching window announces; none for any other message.
    virtual std::optional<UsbDeviceChange>
    DeviceChangeOf(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

DeviceEnumerator& SystemDeviceEnumerator();
std::shared_ptr<DeviceEnumerator> CurrentDeviceEnumerator();
// Installs an enumerator for this process (tests, simulated builds); null restores the system's.
void SetDeviceEnumerator(std::shared_ptr<DeviceEnumerator> enumerator);

} // namespace platform
