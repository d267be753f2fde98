/*
 * Carries the sensor channel over a user-space USB bus. Pipes 0 to 3 index an endpoint table, and
 * every request takes its own reference to the open sensor handle from a slot. Each transfer is a
 * blocking bulk call bounded by the channel's time-out. Open also records readable text when the
 * system denies access, for OpenFailure and SetLastErrorText.
 */
#include "hardware/UserSpaceUsbIo.h"

#include "support/LastError.h"

namespace {

// Indexed by pipe number: command out 0x01, reply in 0x81, bulk out 0x02, image in 0x86.
constexpr std::uint8_t kEndpoints[] = {0x01, 0x81, 0x02, 0x86};

bool IsReadPipe(std::uint32_t pipe) {
    return pipe == kReplyPipe || pipe == kImagePipe;
}

bool IsWritePipe(std::uint32_t pipe) {
    return pipe == kCommandPipe || pipe == kBulkOutPipe;
}

// What the user reads when the system refuses to open the sensor.
std::string AccessDeniedText(const std::string& devicePath) {
    return "The sensor at " + devicePath +
           " could not be opened: permission denied.  Install the rule "
           "60-tovi-usb.rules in /etc/udev/rules.d and add the user to the plugdev group.";
}

} // namespace

std::int32_t UserSpaceUsbIo::Open(const std::string& devicePath) {
    // Closing first drops the old sensor reference before the new open.
    Close();
    platform::UsbOpenStatus status = platform::UsbOpenStatus::Failed;
    std::shared_ptr<platform::UsbSensorHandle> opened = bus_->Open(devicePath, status);
    // Only an access-denied outcome stores text. Any other outcome, success included, clears an
    // earlier failure.
    openFailure_.Set(status == platform::UsbOpenStatus::AccessDenied
                         ? std::make_shared<const std::string>(AccessDeniedText(devicePath))
                         : nullptr);
    if (std::shared_ptr<const std::string> failure = openFailure_.Get())
        SetLastErrorText(*failure);
    sensor_.Set(opened);
    // Restarting after the open lets requests through again if an earlier Stop had blocked them.
    Restart();
    return opened ? kUsbOk : kUsbOpenFailed;
}

void UserSpaceUsbIo::Close() {
    sensor_.Set(nullptr);
}

bool UserSpaceUsbIo::IsOpen() const {
    return sensor_.Get() != nullptr;
}

std::string UserSpaceUsbIo::OpenFailure() const {
    std::shared_ptr<const std::string> failure = openFailure_.Get();
    return failure ? *failure : std::string();
}

std::shared_ptr<platform::UsbSensorHandle> UserSpaceUsbIo::Sensor() const {
    return Stopped() ? nullptr : sensor_.Get();
}

std::int32_t UserSpaceUsbIo::Reset() {
    std::shared_ptr<platform::UsbSensorHandle> sensor = Sensor();
    if (!sensor)
        return Unavailable();
    // Clearing stops at the first endpoint that fails. The endpoints before it stay cleared.
    for (std::uint8_t endpoint : kEndpoints)
        if (!sensor->ClearHalt(endpoint))
            return kUsbRequestFailed;
    return kUsbOk;
}

std::int32_t UserSpaceUsbIo::Read(std::uint32_t pipe, void* buffer, std::uint32_t length) {
    std::shared_ptr<platform::UsbSensorHandle> sensor = Sensor();
    if (!sensor)
        return Unavailable();
    if (!IsReadPipe(pipe))
        return kUsbBadPipe;
    // The pipe has already been checked, so indexing kEndpoints stays in range.
    return Transfer(*sensor, kEndpoints[pipe], static_cast<std::uint8_t*>(buffer), length);
}

std::int32_t UserSpaceUsbIo::Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) {
    std::shared_ptr<platform::UsbSensorHandle> sensor = Sensor();
    if (!sensor)
        return Unavailable();
    if (!IsWritePipe(pipe))
        return kUsbBadPipe;
    // The library takes one buffer for both directions; an OUT transfer only reads it.
    auto* data = static_cast<std::uint8_t*>(const_cast<void*>(buffer));
    return Transfer(*sensor, kEndpoints[pipe], data, length);
}

std::int32_t UserSpaceUsbIo::Transfer(platform::UsbSensorHandle& sensor, std::uint8_t endpoint,
                                      std::uint8_t* data, std::uint32_t length) {
    // A zero length succeeds without touching the bus. Read and Write check the pipe before
    // reaching this point.
    if (length == 0)
        return kUsbOk;
    platform::UsbTransferResult result = sensor.Bulk(endpoint, data, length, timeout_);
    // A stall gets exactly one retry, and only if its halt was cleared. Otherwise the stalled
    // result counts as a failure.
    if (result.status == platform::UsbTransferStatus::Stalled && sensor.ClearHalt(endpoint))
        result = sensor.Bulk(endpoint, data, length, timeout_);
    // A partial transfer fails, for example 512 of 4096 bytes.
    bool whole = result.status == platform::UsbTransferStatus::Done && result.transferred == length;
    return whole ? kUsbOk : kUsbRequestFailed;
}
