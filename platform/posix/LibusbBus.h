#pragma once

#include <memory>

#include "platform/UsbBus.h"

namespace platform {

// A bus over a libusb context of its own, which sees the devices present when
// it is made (tests make one after their emulated devices are in place).
std::shared_ptr<UsbBus> MakeLibusbBus();

} // namespace platform
