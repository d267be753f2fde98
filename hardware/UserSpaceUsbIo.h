#pragma once

#include <memory>

#include "hardware/ChannelSlot.h"
#include "hardware/UsbIo.h"
#include "platform/UsbBus.h"

// Per transfer: the largest frame (3.7 MB) at full speed's 1 MB/s, twice over.
constexpr unsigned kUserSpaceTransferTimeout = 8000;

// A sensor reached from user space: the pipes are its bulk endpoints, every
// transfer synchronous and bounded by a time-out. A stalled endpoint is cleared
// once and the transfer tried again; a short transfer fails. A channel talks to
// the bus it was created with for its whole life.
class UserSpaceUsbIo : public UsbIo {
public:
    explicit UserSpaceUsbIo(std::shared_ptr<platform::UsbBus> bus = platform::CurrentUsbBus(),
                            unsigned timeoutMilliseconds = kUserSpaceTransferTimeout)
        : bus_(std::move(bus)), timeout_(timeoutMilliseconds) {}

    std::int32_t Open(const std::string& devicePath) override;
    void Close() override;
    bool IsOpen() const override;
    std::string OpenFailure() const override;
    // Clears a halt on every endpoint.
    std::int32_t Reset() override;
    std::int32_t Read(std::uint32_t pipe, void* buffer, std::uint32_t length) override;
    std::int32_t Write(std::uint32_t pipe, const void* buffer, std::uint32_t length) override;

private:
    // The open sensor for a request; null when closed or stopped.
    std::shared_ptr<platform::UsbSensorHandle> Sensor() const;
    std::int32_t Transfer(platform::UsbSensorHandle& sensor, std::uint8_t endpoint,
                          std::uint8_t* data, std::uint32_t length);

    std::shared_ptr<platform::UsbBus> bus_;
    unsigned timeout_;
    ChannelSlot<platform::UsbSensorHandle> sensor_;
    ChannelSlot<const std::string> openFailure_;
};
