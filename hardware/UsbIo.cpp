/*
 * Implements the sensor channel over a kernel driver in two request formats, and picks which one
 * to build. DriverUsbIo keeps the open driver handle in a slot of shared pointers, and each
 * request takes its own reference through Handle. So a Close from another thread only empties the
 * slot, and OpenHandle's destructor closes the handle after the last request holding it ends.
 * EzUsbIo passes the pipe index as a 4-byte input, while CyUsbIo wraps each transfer in a 38-byte
 * record addressed by endpoint. CreateUsbIo chooses by the driver key, a WOW64 process, or the
 * major product version of the driver file.
 */
#include "hardware/UsbIo.h"

#include <cstring>
#include <vector>

#include "hardware/UserSpaceUsbIo.h"
#include "support/ByteFields.h"

namespace {

std::int32_t RequestStatus(bool succeeded) {
    return succeeded ? kUsbOk : kUsbRequestFailed;
}

} // namespace

std::int32_t DriverUsbIo::Open(const std::string& devicePath) {
    // Closing first drops the channel's reference to any earlier handle before the new one is
    // opened.
    Close();
    const platform::DriverHandle handle = Driver().Open(devicePath);
    // A handle of 0 means the open failed. The slot then holds null and IsOpen reports false.
    open_.Set(handle == 0 ? nullptr : std::make_shared<OpenHandle>(driver_, handle));
    // The channel restarts even when the open fails, so later requests report not open rather than
    // failed.
    Restart();
    return handle == 0 ? kUsbOpenFailed : kUsbOk;
}

void DriverUsbIo::Close() {
    open_.Set(nullptr);
}

bool DriverUsbIo::IsOpen() const {
    return open_.Get() != nullptr;
}

std::shared_ptr<DriverUsbIo::OpenHandle> DriverUsbIo::Handle() const {
    // A stopped channel yields no handle, even while one is still open.
    return Stopped() ? nullptr : open_.Get();
}

std::int32_t EzUsbIo::Reset() {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return kUsbRequestFailed;
    // EzUsbIo's reset returns request failed both when stopped and when never opened, unlike its
    // read and write, which use Unavailable.
    return RequestStatus(
        Driver().Control(handle->Value(), kEzUsbResetRequest, nullptr, 0, nullptr, 0));
}

std::int32_t EzUsbIo::Read(std::uint32_t pipe, void* buffer, std::uint32_t length) {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return Unavailable();
    // A zero-length read succeeds here before the pipe is checked, so any pipe number returns ok.
    // Write checks the pipe first.
    if (length == 0)
        return kUsbOk;
    if (pipe != kReplyPipe && pipe != kImagePipe)
        return kUsbBadPipe;
    return Transfer(handle->Value(), pipe, buffer, length);
}

std::int32_t EzUsbIo::Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return Unavailable();
    if (pipe != kCommandPipe && pipe != kBulkOutPipe)
        return kUsbBadPipe;
    if (length == 0)
        return kUsbOk;
    // The driver takes the direction from the pipe; the data always travels as the output.
    return Transfer(handle->Value(), pipe, const_cast<void*>(buffer), length);
}

std::int32_t EzUsbIo::Transfer(platform::DriverHandle handle, std::uint32_t pipe, void* buffer,
                               std::uint32_t length) {
    std::uint8_t pipeNumber[4];
    // The pipe index goes to the driver as four little-endian bytes, whatever the host order.
    StoreLittleEndian<std::uint32_t>(pipeNumber, pipe);
    return RequestStatus(Driver().Control(handle, kEzUsbTransferRequest, pipeNumber,
                                          sizeof pipeNumber, buffer, length));
}

std::int32_t CyUsbIo::Reset() {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return Unavailable();
    return RequestStatus(
        Driver().Control(handle->Value(), kCyUsbResetRequest, nullptr, 0, nullptr, 0));
}

std::int32_t CyUsbIo::Read(std::uint32_t pipe, void* buffer, std::uint32_t length) {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return Unavailable();
    if (pipe != kReplyPipe && pipe != kImagePipe)
        return kUsbBadPipe;
    // The reply pipe maps to endpoint 0x81 and the image pipe to 0x86. Nothing is sent out, so the
    // data pointer is null.
    return Transfer(handle->Value(), pipe == kReplyPipe ? 0x81 : 0x86, nullptr, buffer, length);
}

std::int32_t CyUsbIo::Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) {
    std::shared_ptr<OpenHandle> handle = Handle();
    if (!handle)
        return Unavailable();
    if (pipe != kCommandPipe && pipe != kBulkOutPipe)
        return kUsbBadPipe;
    // The command pipe maps to 0x01 and bulk out to 0x02. A zero length is not short-circuited, so
    // a header-only record is still sent.
    return Transfer(handle->Value(), pipe == kCommandPipe ? 0x01 : 0x02, buffer, nullptr, length);
}

// The 38-byte header (setup packet, endpoint, statuses, buffer offset and
// length), then the data; the same record goes in and comes back.
std::int32_t CyUsbIo::Transfer(platform::DriverHandle handle, std::uint8_t endpoint,
                               const void* data, void* received, std::uint32_t length) {
    // The record is zero-filled: 38 header bytes followed by length data bytes.
    std::vector<std::uint8_t> record(std::size_t{kCyUsbHeaderLength} + length, 0);
    // Byte 13 holds the endpoint. The little-endian words at 30 and 34 give the data offset (38)
    // and the data length.
    record[13] = endpoint;
    StoreLittleEndian<std::uint32_t>(&record[30], kCyUsbHeaderLength);
    StoreLittleEndian<std::uint32_t>(&record[34], length);
    if (data != nullptr && length != 0)
        std::memcpy(&record[kCyUsbHeaderLength], data, length);
    auto recordLength = static_cast<std::uint32_t>(record.size());
    // One buffer serves as both input and output, so the driver writes its reply into the same
    // record.
    bool succeeded = Driver().Control(handle, kCyUsbTransferRequest, record.data(), recordLength,
                                      record.data(), recordLength);
    // Received data is copied out only on success, starting just past the header.
    if (succeeded && received != nullptr && length != 0)
        std::memcpy(received, &record[kCyUsbHeaderLength], length);
    return RequestStatus(succeeded);
}

DriverVersion GetDriverVersion(const std::string& driverKey) {
    return GetDriverVersion(*platform::CurrentUsbDriver(), driverKey);
}

DriverVersion GetDriverVersion(platform::UsbDriver& driver, const std::string& driverKey) {
    DriverVersion version;
    std::optional<std::string> fileName = driver.DriverFileName(driverKey);
    // Each early return leaves every part at 0xFFFF.
    if (!fileName)
        return version;
    std::string path = driver.WindowsDirectory() + "\\System32\\Drivers\\" + *fileName;
    std::unique_ptr<platform::VersionResource> resource = driver.LoadFileVersion(path);
    if (!resource)
        return version;
    // VS_FIXEDFILEINFO: the product version's two double words at offsets 16 and 20.
    std::vector<std::uint8_t> fixed = resource->QueryBytes("\\");
    // Fewer than 24 bytes cannot hold both version words.
    if (fixed.size() < 24)
        return version;
    std::uint32_t mostSignificant = LoadLittleEndian<std::uint32_t>(&fixed[16]);
    std::uint32_t leastSignificant = LoadLittleEndian<std::uint32_t>(&fixed[20]);
    // Each double word splits into high and low halves. For example, 0x00030001 at offset 16 gives
    // parts 3 and 1.
    version.parts = {static_cast<std::uint16_t>(mostSignificant >> 16),
                     static_cast<std::uint16_t>(mostSignificant),
                     static_cast<std::uint16_t>(leastSignificant >> 16),
                     static_cast<std::uint16_t>(leastSignificant)};
    return version;
}

std::unique_ptr<UsbIo> CreateUsbIo(std::uint32_t productId, const std::string& driverKey) {
    // Any other product id has no channel.
    if (productId != 0x2000 && productId != 0x1005)
        return nullptr;
    if (driverKey == platform::kUserSpaceDriverKey)
        return std::make_unique<UserSpaceUsbIo>();
    std::shared_ptr<platform::UsbDriver> driver = platform::CurrentUsbDriver();
    // A WOW64 process always gets CyUsbIo, whatever the driver version.
    if (driver->IsWow64())
        return std::make_unique<CyUsbIo>(driver);
    switch (GetDriverVersion(*driver, driverKey).Major()) {
    case 1:
        return std::make_unique<EzUsbIo>(driver);
    case 3:
        return std::make_unique<CyUsbIo>(driver);
    // Any other major version gets no channel, including 0xFFFF when the version could not be
    // read.
    default:
        return nullptr;
    }
}
