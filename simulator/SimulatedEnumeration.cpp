/*
 * Gives the system's view of the simulated devices: the list of present devices, windows
 * registered for device-change broadcasts, and the arrival and removal broadcasts posted to them.
 * Each listener keeps the window system of the thread that registered it, and broadcasts are
 * posted through that. While a timed arrival or removal is pending, each listener's window runs a
 * timer that calls PollTimer; the timers stop once nothing timed remains. Arrive and Remove send
 * the state-change broadcasts and expect the lock to be held.
 */
#include <cstring>

#include "platform/Clock.h"
#include "platform/DeviceBroadcast.h"
#include "simulator/Protocol.h"
#include "simulator/SimulatedDriver.h"
#include "support/ByteFields.h"

// The system's side of the simulated devices: the present USB devices, and the
// broadcasts that announce arrivals and removals as Windows sends them.
namespace simulator {

namespace {

using namespace protocol;

// DEV_BROADCAST_DEVICEINTERFACE_A with the name and its terminating zero.
std::vector<std::uint8_t> InterfaceBroadcast(const std::string& interfaceName) {
    // For a name of n characters the size is kBroadcastNameOffset + n + 1; zero-filling supplies
    // the terminating zero.
    std::vector<std::uint8_t> bytes(kBroadcastNameOffset + interfaceName.size() + 1, 0);
    StoreLittleEndian<std::uint32_t>(&bytes[0], static_cast<std::uint32_t>(bytes.size()));
    StoreLittleEndian<std::uint32_t>(&bytes[4], kDeviceInterfaceType);
    std::memcpy(&bytes[kBroadcastClassOffset], kUsbInterfaceClassBytes,
                sizeof kUsbInterfaceClassBytes);
    std::memcpy(&bytes[kBroadcastNameOffset], interfaceName.data(), interfaceName.size());
    return bytes;
}

} // namespace

platform::UsbDeviceList SimulatedDriver::PresentUsbDevices() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Polling first makes devices whose time has come appear in, or vanish from, this list.
    PollDue();
    platform::UsbDeviceList list;
    // Foreign devices are listed as well; only arrival and plug state filter.
    for (const Attached& device : devices_)
        if (device.arrived && device.plugged)
            list.devices.push_back(
                {device.instanceId, device.driverKey, device.path, device.presence.description});
    return list;
}

platform::DeviceNotification SimulatedDriver::WatchUsbDevices(platform::WindowHandle window,
                                                              std::uint32_t&) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    platform::DeviceNotification notification = nextNotification_++;
    // The window system of the calling thread, so later posts reach that thread's queue.
    std::shared_ptr<platform::WindowSystem> windows = platform::CurrentWindowSystem();
    notifications_[notification] = {windows, window};
    StartPollTimers();
    return notification;
}

void SimulatedDriver::StopWatching(platform::DeviceNotification notification) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = notifications_.find(notification);
    if (found == notifications_.end())
        return;
    // The timer id is the notification handle, matching the one StartTimer used.
    found->second.windows->StopTimer(found->second.window, notification);
    notifications_.erase(found);
}

std::optional<platform::UsbDeviceChange> SimulatedDriver::DeviceChangeOf(std::uint32_t message,
                                                                         std::uintptr_t wParam,
                                                                         std::intptr_t lParam) {
    return platform::DeviceChangeOfBroadcast(message, wParam, lParam);
}

SimulatedDriver::~SimulatedDriver() {
    // Stops the timers that carry this driver's pointer into PollTimer.
    for (const auto& [notification, listener] : notifications_)
        listener.windows->StopTimer(listener.window, notification);
}

// Timed arrivals and removals come due while the listening windows' threads
// wait idle; without any, nothing wakes them.
void SimulatedDriver::StartPollTimers() {
    if (!TimedEventsPending())
        return;
    // A repeated start for a listener uses the same window and id.
    for (const auto& [notification, listener] : notifications_)
        listener.windows->StartTimer(listener.window, notification, kPollPeriod,
                                     &SimulatedDriver::PollTimer, this);
}

bool SimulatedDriver::TimedEventsPending() const {
    for (const Attached& device : devices_)
        if ((!device.arrived && device.presence.arrivalTime) ||
            (device.plugged && device.presence.unplugAfterArming))
            return true;
    return false;
}

// The static timer callback receives the driver as its context pointer.
void SimulatedDriver::PollTimer(void* driver) {
    auto* self = static_cast<SimulatedDriver*>(driver);
    std::lock_guard<std::recursive_mutex> lock(self->mutex_);
    self->PollDue();
    if (self->TimedEventsPending())
        return;
    // Once nothing timed remains, every listener's timer is stopped.
    for (const auto& [notification, listener] : self->notifications_)
        listener.windows->StopTimer(listener.window, notification);
}

void SimulatedDriver::Poll() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    PollDue();
}

void SimulatedDriver::Broadcast(std::uintptr_t event, const std::string& interfaceName) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    BroadcastLocked(event, interfaceName);
}

void SimulatedDriver::PollDue() {
    std::uint64_t now = platform::CurrentClock().Milliseconds();
    for (Attached& device : devices_) {
        const UsbPresence& presence = device.presence;
        if (!device.arrived && presence.arrivalTime && now >= *presence.arrivalTime)
            Arrive(device);
        // With armedAt 1000, unplugAfterArming 500 and now 1500 the device is removed; at 1499 it
        // stays.
        if (device.plugged && device.armedAt && presence.unplugAfterArming &&
            now - *device.armedAt >= *presence.unplugAfterArming)
            Remove(device);
    }
}

void SimulatedDriver::Arrive(Attached& device) {
    device.arrived = true;
    // A device unplugged before its arrival time marks itself arrived without any broadcast.
    if (device.plugged)
        BroadcastLocked(kDeviceArrival, device.path);
}

void SimulatedDriver::Remove(Attached& device) {
    // Only a device that was visible is announced as removed, so removing it twice broadcasts
    // once.
    bool wasPresent = device.arrived && device.plugged;
    device.plugged = false;
    if (wasPresent)
        BroadcastLocked(kDeviceRemoveComplete, device.path);
}

void SimulatedDriver::BroadcastLocked(std::uintptr_t event, const std::string& interfaceName) {
    // Each listener receives its own copy of the broadcast bytes.
    for (const auto& [notification, listener] : notifications_)
        listener.windows->PostData(listener.window, kDeviceChangeMessage, event,
                                   InterfaceBroadcast(interfaceName));
}

} // namespace simulator
