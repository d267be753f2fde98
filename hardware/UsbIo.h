#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "hardware/ChannelSlot.h"
#include "platform/UsbDriver.h"

// Status codes of the channel.
constexpr std::int32_t kUsbOk = 0;
constexpr std::int32_t kUsbOpenFailed = -4096;
constexpr std::int32_t kUsbNotOpen = -4097;
constexpr std::int32_t kUsbBadPipe = -4098;
constexpr std::int32_t kUsbRequestFailed = -4104;

// Pipes: 0 commands out, 1 replies in, 2 bulk out, 3 image data in.
constexpr std::uint32_t kCommandPipe = 0;
constexpr std::uint32_t kReplyPipe = 1;
constexpr std::uint32_t kBulkOutPipe = 2;
constexpr std::uint32_t kImagePipe = 3;
constexpr std::uint32_t kReplyLength = 64;

// Request codes of the two driver families.
constexpr std::uint32_t kEzUsbResetRequest = 0x00222031;
constexpr std::uint32_t kEzUsbTransferRequest = 0x0022204E;
constexpr std::uint32_t kCyUsbResetRequest = 0x00220030;
constexpr std::uint32_t kCyUsbTransferRequest = 0x00220024;
constexpr std::uint32_t kCyUsbHeaderLength = 38;

// One sensor's channel: its four pipes, opened by the device's path.
class UsbIo {
public:
    UsbIo() = default;
    virtual ~UsbIo() = default;
    UsbIo(const UsbIo&) = delete;
    UsbIo& operator=(const UsbIo&) = delete;

    virtual std::int32_t Open(const std::string& devicePath) = 0;
    // From any thread: the sensor goes from the channel at once and is closed,
    // exactly once, when the last request that uses it has ended.
    virtual void Close() = 0;
    // From any thread: every request fails at once (a running one ends with its
    // transfer) until the channel is opened again.
    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_.load(); }
    virtual std::int32_t Reset() = 0;
    virtual std::int32_t Read(std::uint32_t pipe, void* buffer, std::uint32_t length) = 0;
    std::int32_t ReadBulk(void* buffer, std::uint32_t length) {
        return Read(kImagePipe, buffer, length);
    }
    std::int32_t ReadReply(void* buffer) { return Read(kReplyPipe, buffer, kReplyLength); }
    virtual std::int32_t Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) = 0;
    std::int32_t WriteCommand(const void* buffer, std::uint32_t length) {
        return Write(kCommandPipe, buffer, length);
    }
    std::int32_t WriteBulk(const void* buffer, std::uint32_t length) {
        return Write(kBulkOutPipe, buffer, length);
    }

    virtual bool IsOpen() const = 0;
    // Why the last Open failed when the user can do something about it; empty otherwise.
    virtual std::string OpenFailure() const { return {}; }

protected:
    // What a request gets without an open sensor: not open, or failed once stopped.
    std::int32_t Unavailable() const { return stopped_ ? kUsbRequestFailed : kUsbNotOpen; }
    // A channel opened again takes requests again.
    void Restart() { stopped_ = false; }

private:
    std::atomic<bool> stopped_{false};
};

// The kernel driver's handle of one sensor. A channel talks to the driver it
// was created with for its whole life, whatever is installed later.
class DriverUsbIo : public UsbIo {
public:
    explicit DriverUsbIo(std::shared_ptr<platform::UsbDriver> driver = platform::CurrentUsbDriver())
        : driver_(std::move(driver)) {}

    std::int32_t Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override;

protected:
    // The driver handle, held open for the length of one request.
    class OpenHandle {
    public:
        OpenHandle(std::shared_ptr<platform::UsbDriver> driver, platform::DriverHandle handle)
            : driver_(std::move(driver)), handle_(handle) {}
        ~OpenHandle() { driver_->Close(handle_); }
        OpenHandle(const OpenHandle&) = delete;
        OpenHandle& operator=(const OpenHandle&) = delete;
        platform::DriverHandle Value() const { return handle_; }

    private:
        std::shared_ptr<platform::UsbDriver> driver_;
        platform::DriverHandle handle_;
    };

    platform::UsbDriver& Driver() const { return *driver_; }
    // The open handle for a request; null when the channel is closed.
    std::shared_ptr<OpenHandle> Handle() const;

private:
    std::shared_ptr<platform::UsbDriver> driver_;
    // The manager may close a channel that a capture is using.
    ChannelSlot<OpenHandle> open_;
};

// EZ-USB style driver (product major version 1): the pipe index as a 4-byte input.
class EzUsbIo : public DriverUsbIo {
public:
    using DriverUsbIo::DriverUsbIo;
    ~EzUsbIo() override = default;
    std::int32_t Reset() override;
    std::int32_t Read(std::uint32_t pipe, void* buffer, std::uint32_t length) override;
    std::int32_t Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) override;

private:
    std::int32_t Transfer(platform::DriverHandle handle, std::uint32_t pipe, void* buffer,
                          std::uint32_t length);
};

// CyUSB style driver (product major version 3): one transfer record per call.
class CyUsbIo : public DriverUsbIo {
public:
    using DriverUsbIo::DriverUsbIo;
    ~CyUsbIo() override = default;
    std::int32_t Reset() override;
    std::int32_t Read(std::uint32_t pipe, void* buffer, std::uint32_t length) override;
    std::int32_t Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) override;

private:
    std::int32_t Transfer(platform::DriverHandle handle, std::uint8_t endpoint, const void* data,
                          void* received, std::uint32_t length);
};

// Product version of the kernel driver named by the driver key; all parts
// 0xFFFF when it cannot be found.
struct DriverVersion {
    std::array<std::uint16_t, 4> parts{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    std::uint16_t Major() const { return parts[0]; }
};
DriverVersion GetDriverVersion(const std::string& driverKey);
DriverVersion GetDriverVersion(platform::UsbDriver& driver, const std::string& driverKey);

// The channel for a detected device, on the driver installed now; null when its
// driver is not one of ours.
std::unique_ptr<UsbIo> CreateUsbIo(std::uint32_t productId, const std::string& driverKey);
