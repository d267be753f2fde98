#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// The driver key of sensors reached from user space through the bus below
// instead of a kernel driver's requests.
constexpr const char* kUserSpaceDriverKey = "usb-user-space";

enum class UsbTransferStatus { Done, Stalled, Gone, TimedOut, Failed };

struct UsbTransferResult {
    UsbTransferStatus status = UsbTransferStatus::Failed;
    std::uint32_t transferred = 0;
};

enum class UsbOpenStatus { Opened, NotFound, AccessDenied, Failed };

// One opened sensor: its interface claimed, its bulk endpoints ready.
class UsbSensorHandle {
public:
    virtual ~UsbSensorHandle() = default;
    // A synchronous bulk transfer; the endpoint's direction bit says which way.
    virtual UsbTransferResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::uint32_t length,
                                   unsigned timeoutMilliseconds) = 0;
    virtual bool ClearHalt(std::uint8_t endpoint) = 0;
};

// A sensor as the bus lists it; the path opens it again as long as it stays
// in the same port.
struct UsbSensorInfo {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string serial;
    std::string path;
};

// Arrivals and removals being reported; they stop when this is destroyed.
class UsbWatch {
public:
    virtual ~UsbWatch() = default;
};

// A device of the vendor arrived (true) or left; its serial is empty on leaving.
using UsbChangeCallback = std::function<void(bool arrived, const UsbSensorInfo& sensor)>;

// USB devices reached from user space: libusb natively, none on Windows.
class UsbBus {
public:
    virtual ~UsbBus() = default;
    // The present devices of the vendor.
    virtual std::vector<UsbSensorInfo> Sensors(std::uint16_t vendorId) = 0;
    virtual std::unique_ptr<UsbSensorHandle> Open(const std::string& path,
                                                  UsbOpenStatus& status) = 0;
    // Calls back, on a thread of the bus, for each arrival and removal of the
    // vendor's devices; null when the platform cannot tell.
    virtual std::unique_ptr<UsbWatch> Watch(std::uint16_t vendorId, UsbChangeCallback changed) = 0;
};

UsbBus& SystemUsbBus();
std::shared_ptr<UsbBus> CurrentUsbBus();
// Installs a bus for this process (tests); null restores the system's.
void SetUsbBus(std::shared_ptr<UsbBus> bus);

} // namespace platform
