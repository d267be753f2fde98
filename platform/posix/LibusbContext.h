#pragma once

#include <libusb.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

namespace platform::libusb_backend {

using DeviceList = std::unique_ptr<libusb_device*, void (*)(libusb_device**)>;

// One libusb context, ended with the object.
class Context {
public:
    Context() {
        if (libusb_init(&context_) != 0)
            context_ = nullptr;
    }
    ~Context() {
        if (context_ != nullptr)
            libusb_exit(context_);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The present devices; empty when libusb could not start.
    std::pair<DeviceList, std::size_t> Devices() const {
        libusb_device** devices = nullptr;
        ssize_t count = context_ == nullptr ? 0 : libusb_get_device_list(context_, &devices);
        return {DeviceList(devices, [](libusb_device** list) { libusb_free_device_list(list, 1); }),
                count < 0 ? 0 : static_cast<std::size_t>(count)};
    }

    libusb_context* Raw() const { return context_; }

private:
    libusb_context* context_ = nullptr;
};

// "usb:<bus>-<port>.<port>...": stays the same while the device stays in its port.
std::string PathOf(libusb_device* device);

} // namespace platform::libusb_backend
