/*
 * Lists, opens and watches the vendor's devices through libusb over one Context that the bus, each
 * open handle and each watch hold, so the context ends only after the last of them. Sensors and
 * Open each take a fresh device list and match by vendor id or by the port path from PathOf; Open
 * claims interface 0 and wraps the handle for bulk transfers. Watch hands hot-plug registration to
 * LibusbWatch when libusb supports it. libusb error codes are folded into the bus's own transfer
 * and open statuses.
 */
#include "platform/posix/LibusbBus.h"

#include <climits>

#include "platform/posix/LibusbContext.h"
#include "platform/posix/LibusbWatch.h"

namespace platform {

namespace {

using libusb_backend::Context;
using libusb_backend::LibusbWatch;
using libusb_backend::PathOf;

// The sensor's one interface, which carries the four bulk endpoints.
constexpr int kSensorInterface = 0;

// A halted endpoint (LIBUSB_ERROR_PIPE) becomes Stalled so the caller can ClearHalt and retry; any
// code not listed becomes Failed.
UsbTransferStatus StatusOf(int error) {
    switch (error) {
    case 0:
        return UsbTransferStatus::Done;
    case LIBUSB_ERROR_PIPE:
        return UsbTransferStatus::Stalled;
    case LIBUSB_ERROR_NO_DEVICE:
        return UsbTransferStatus::Gone;
    case LIBUSB_ERROR_TIMEOUT:
        return UsbTransferStatus::TimedOut;
    default:
        return UsbTransferStatus::Failed;
    }
}

// Both a vanished device and a missing one read as NotFound; only a permission error becomes
// AccessDenied.
UsbOpenStatus OpenStatusOf(int error) {
    switch (error) {
    case LIBUSB_ERROR_ACCESS:
        return UsbOpenStatus::AccessDenied;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
        return UsbOpenStatus::NotFound;
    default:
        return UsbOpenStatus::Failed;
    }
}

class LibusbSensorHandle : public UsbSensorHandle {
public:
    // Keeps the context alive for as long as the handle is open.
    LibusbSensorHandle(std::shared_ptr<Context> context, libusb_device_handle* handle)
        : context_(std::move(context)), handle_(handle) {}
    // The interface is released before the handle is closed, reversing the order of OpenDevice.
    ~LibusbSensorHandle() override {
        libusb_release_interface(handle_, kSensorInterface);
        libusb_close(handle_);
    }
    LibusbSensorHandle(const LibusbSensorHandle&) = delete;
    LibusbSensorHandle& operator=(const LibusbSensorHandle&) = delete;

    UsbTransferResult Bulk(std::uint8_t endpoint, std::uint8_t* data, std::uint32_t length,
                           unsigned timeoutMilliseconds) override {
        // libusb takes an int length, so a larger buffer is refused with the default result:
        // Failed and 0 bytes.
        if (length > INT_MAX)
            return {};
        int transferred = 0;
        int error = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length),
                                         &transferred, timeoutMilliseconds);
        // The byte count is kept even on a time-out or stall, since libusb may have moved part of
        // the data before the error.
        return {StatusOf(error), static_cast<std::uint32_t>(transferred < 0 ? 0 : transferred)};
    }
    bool ClearHalt(std::uint8_t endpoint) override {
        return libusb_clear_halt(handle_, endpoint) == 0;
    }

private:
    std::shared_ptr<Context> context_;
    libusb_device_handle* handle_;
};

class LibusbBus : public UsbBus {
public:
    std::vector<UsbSensorInfo> Sensors(std::uint16_t vendorId) override {
        std::vector<UsbSensorInfo> sensors;
        // The list is freed with unreferencing when this function returns, so each device is used
        // only within this loop.
        auto [devices, count] = context_->Devices();
        for (std::size_t i = 0; i < count; ++i) {
            libusb_device_descriptor descriptor{};
            // Devices whose descriptor cannot be read are skipped rather than failing the whole
            // listing.
            if (libusb_get_device_descriptor(devices.get()[i], &descriptor) != 0 ||
                descriptor.idVendor != vendorId)
                continue;
            // Reading the serial opens each matching device briefly, so a device without access
            // rights is still listed, with an empty serial.
            sensors.push_back({descriptor.idVendor, descriptor.idProduct,
                               SerialOf(devices.get()[i], descriptor.iSerialNumber),
                               PathOf(devices.get()[i])});
        }
        return sensors;
    }

    std::unique_ptr<UsbSensorHandle> Open(const std::string& path, UsbOpenStatus& status) override {
        // Paths are looked up on a fresh list each time, so a device moved to another port is not
        // found under its old path.
        auto [devices, count] = context_->Devices();
        for (std::size_t i = 0; i < count; ++i)
            if (PathOf(devices.get()[i]) == path)
                return OpenDevice(devices.get()[i], status);
        status = UsbOpenStatus::NotFound;
        return nullptr;
    }

    std::unique_ptr<UsbWatch> Watch(std::uint16_t vendorId, UsbChangeCallback changed) override {
        // Without a started context or hot-plug support the caller gets null and must rely on
        // listing again.
        if (context_->Raw() == nullptr || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return nullptr;
        auto watch = std::make_unique<LibusbWatch>(context_, std::move(changed));
        // A refused registration returns null; the watch's destructor then has no thread to join.
        if (!watch->Start(vendorId))
            return nullptr;
        return watch;
    }

private:
    std::unique_ptr<UsbSensorHandle> OpenDevice(libusb_device* device, UsbOpenStatus& status) {
        libusb_device_handle* handle = nullptr;
        if (int error = libusb_open(device, &handle); error != 0) {
            status = OpenStatusOf(error);
            return nullptr;
        }
        // Lets libusb detach a kernel driver bound to the interface while it is claimed, so the
        // claim below is not refused for that reason.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        if (int error = libusb_claim_interface(handle, kSensorInterface); error != 0) {
            // The handle is closed on a failed claim so no half-open device is left behind.
            libusb_close(handle);
            status = OpenStatusOf(error);
            return nullptr;
        }
        status = UsbOpenStatus::Opened;
        // The handle gets its own reference to the context, keeping libusb started even if the bus
        // goes first.
        return std::make_unique<LibusbSensorHandle>(context_, handle);
    }

    // Empty when the device has none or cannot be opened to read it.
    static std::string SerialOf(libusb_device* device, std::uint8_t index) {
        libusb_device_handle* handle = nullptr;
        // Index 0 means the device declares no serial string.
        if (index == 0 || libusb_open(device, &handle) != 0)
            return {};
        unsigned char text[128] = {};
        // Up to 128 bytes of the descriptor in ASCII; a negative length is a libusb error and
        // gives an empty serial.
        int length = libusb_get_string_descriptor_ascii(handle, index, text, sizeof text);
        libusb_close(handle);
        return length > 0 ? std::string(reinterpret_cast<char*>(text), length) : std::string();
    }

    // Each bus starts its own libusb context when constructed, which is why a bus sees only
    // devices present from then on.
    std::shared_ptr<Context> context_ = std::make_shared<Context>();
};

} // namespace

std::shared_ptr<UsbBus> MakeLibusbBus() {
    return std::make_shared<LibusbBus>();
}

UsbBus& SystemUsbBus() {
    // Made on first use, so a process that never looks for sensors never starts libusb.
    static auto* bus = new std::shared_ptr<UsbBus>(MakeLibusbBus());
    return **bus;
}

} // namespace platform
