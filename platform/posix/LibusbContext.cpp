/*
 * Builds a device's path from its bus number and port chain, e.g. bus 2 through ports 1 then 4
 * gives "usb:2-1.4", and "usb:2-0" when libusb reports no ports or more than eight.
 */
#include "platform/posix/LibusbContext.h"

namespace platform::libusb_backend {

std::string PathOf(libusb_device* device) {
    std::uint8_t ports[8];
    int depth = libusb_get_port_numbers(device, ports, sizeof ports);
    std::string path = "usb:" + std::to_string(libusb_get_bus_number(device)) + "-";
    if (depth <= 0)
        return path + "0";
    for (int i = 0; i < depth; ++i)
        path += (i == 0 ? "" : ".") + std::to_string(ports[i]);
    return path;
}

} // namespace platform::libusb_backend
