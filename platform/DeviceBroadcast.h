#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/DeviceEnumeration.h"

// The device-interface broadcast of Windows (WM_DEVICECHANGE), read for the
// Windows backend and for the simulated system that imitates it.
namespace platform {

// The change a WM_DEVICECHANGE of a USB device interface announces; none for
// other messages, other device kinds and names without "#".
std::optional<UsbDeviceChange> DeviceChangeOfBroadcast(std::uint32_t message, std::uintptr_t wParam,
                                                       std::intptr_t lParam);

} // namespace platform
