#include "platform/DeviceBroadcast.h"

#include <algorithm>
#include <cstring>

#include "support/ByteFields.h"
#include "support/TextCase.h"

namespace platform {

namespace {

constexpr std::uint32_t kDeviceChangeMessage = 0x0219;
constexpr std::uintptr_t kDeviceArrival = 0x8000;
constexpr std::uintptr_t kDeviceRemoveComplete = 0x8004;
// DEV_BROADCAST_HDR: size, then type; a device interface's class and name follow.
constexpr std::uint32_t kDeviceInterfaceType = 5;
constexpr std::size_t kNameOffset = 28;

// The interface name of a device-interface broadcast, read within the size the
// broadcast gives; nothing for any other kind of device (volumes, ports, ...).
std::optional<std::string> InterfaceName(std::intptr_t lParam) {
    const auto* broadcast = reinterpret_cast<const std::uint8_t*>(lParam);
    if (broadcast == nullptr)
        return std::nullopt;
    auto size = LoadLittleEndian<std::uint32_t>(broadcast);
    if (LoadLittleEndian<std::uint32_t>(broadcast + 4) != kDeviceInterfaceType ||
        size <= kNameOffset)
        return std::nullopt;
    const char* name = reinterpret_cast<const char*>(broadcast + kNameOffset);
    return std::string(name, strnlen(name, size - kNameOffset));
}

// USB#VID_7A1C&PID_2000#serial from "\\?\usb#vid_7a1c&pid_2000#serial#{class}":
// the text from character 4 up to the last "#", upper-cased, "#" made "\".
std::string InstanceIdOfInterface(const std::string& interfaceName, std::size_t lastHash) {
    if (lastHash <= 4)
        return std::string();
    std::string id = ToUpperText(interfaceName.substr(4, lastHash - 4));
    std::replace(id.begin(), id.end(), '#', '\\');
    return id;
}

} // namespace

std::optional<UsbDeviceChange> DeviceChangeOfBroadcast(std::uint32_t message, std::uintptr_t wParam,
                                                       std::intptr_t lParam) {
    if (message != kDeviceChangeMessage ||
        (wParam != kDeviceArrival && wParam != kDeviceRemoveComplete))
        return std::nullopt;
    std::optional<std::string> name = InterfaceName(lParam);
    if (!name)
        return std::nullopt;
    std::size_t lastHash = name->rfind('#');
    if (lastHash == std::string::npos)
        return std::nullopt;
    if (wParam == kDeviceArrival)
        return UsbDeviceChange{false, {}};
    return UsbDeviceChange{true, InstanceIdOfInterface(*name, lastHash)};
}

} // namespace platform
