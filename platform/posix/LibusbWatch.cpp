/*
 * Registers a libusb hot-plug callback for one vendor and runs a thread that pumps libusb events
 * so the callback fires; each arrival or removal is handed to the stored callback on that thread.
 * Start must succeed before the destructor has anything to stop.
 */
#include "platform/posix/LibusbWatch.h"

namespace platform::libusb_backend {

LibusbWatch::~LibusbWatch() {
    // No thread means Start failed or never ran, so no callback was registered either.
    if (!thread_.joinable())
        return;
    // Cleared before deregistering, so the loop exits once the event call it is in returns.
    running_ = false;
    // Also wakes the event thread.
    libusb_hotplug_deregister_callback(context_->Raw(), callback_);
    thread_.join();
}

bool LibusbWatch::Start(std::uint16_t vendorId) {
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    if (libusb_hotplug_register_callback(context_->Raw(), static_cast<libusb_hotplug_event>(events),
                                         LIBUSB_HOTPLUG_NO_FLAGS, vendorId,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
                                         &LibusbWatch::Changed, this, &callback_) != 0)
        return false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void LibusbWatch::Run() {
    while (running_) {
        // The 100 ms bound caps how long the thread takes to notice running_ after the destructor
        // clears it.
        timeval wait{0, 100000};
        libusb_handle_events_timeout_completed(context_->Raw(), &wait, nullptr);
    }
}

int LIBUSB_CALL LibusbWatch::Changed(libusb_context*, libusb_device* device,
                                     libusb_hotplug_event event, void* self) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    static_cast<LibusbWatch*>(self)->changed_(
        event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED,
        {descriptor.idVendor, descriptor.idProduct, {}, PathOf(device)});
    // Returning 0 keeps the callback registered; a non-zero return would make libusb drop it after
    // this event.
    return 0;
}

} // namespace platform::libusb_backend
