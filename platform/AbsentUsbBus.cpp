#include "platform/UsbBus.h"

namespace platform {

namespace {

// A build without a user-space USB library: no sensor is ever listed or opened.
class AbsentUsbBus : public UsbBus {
public:
    std::vector<UsbSensorInfo> Sensors(std::uint16_t) override { return {}; }
    std::unique_ptr<UsbSensorHandle> Open(const std::string&, UsbOpenStatus& status) override {
        status = UsbOpenStatus::NotFound;
        return nullptr;
    }
    std::unique_ptr<UsbWatch> Watch(std::uint16_t, UsbChangeCallback) override { return nullptr; }
};

} // namespace

UsbBus& SystemUsbBus() {
    static auto* bus = new AbsentUsbBus();
    return *bus;
}

} // namespace platform
