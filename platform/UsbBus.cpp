/*
 * Gets and installs the process's current bus through the slot shared by UsbBus and SystemUsbBus.
 */
#include "platform/UsbBus.h"

#include "platform/PortSlot.h"

namespace platform {

std::shared_ptr<UsbBus> CurrentUsbBus() {
    return SlotOf<UsbBus, SystemUsbBus>().Get();
}

void SetUsbBus(std::shared_ptr<UsbBus> bus) {
    SlotOf<UsbBus, SystemUsbBus>().Set(std::move(bus));
}

} // namespace platform
