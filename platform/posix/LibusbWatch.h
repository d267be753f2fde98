#pragma once

#include <atomic>
#include <memory>
#include <thread>

#include "platform/UsbBus.h"
#include "platform/posix/LibusbContext.h"

namespace platform::libusb_backend {

// The hot-plug callback and the thread on which libusb delivers it.
class LibusbWatch : public UsbWatch {
public:
    LibusbWatch(std::shared_ptr<Context> context, UsbChangeCallback changed)
        : context_(std::move(context)), changed_(std::move(changed)) {}
    ~LibusbWatch() override;
    LibusbWatch(const LibusbWatch&) = delete;
    LibusbWatch& operator=(const LibusbWatch&) = delete;

    // False when libusb refuses the callback.
    bool Start(std::uint16_t vendorId);

private:
    void Run();
    static int LIBUSB_CALL Changed(libusb_context*, libusb_device* device,
                                   libusb_hotplug_event event, void* self);

    std::shared_ptr<Context> context_;
    UsbChangeCallback changed_;
    libusb_hotplug_callback_handle callback_ = 0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

} // namespace platform::libusb_backend
