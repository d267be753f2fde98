/*
 * Lists present USB device interfaces through SetupAPI and registers a window for USB arrival and
 * removal broadcasts. PresentUsbDevices opens one device information set and walks its indices
 * with SelectMember until that fails. For each member it reads the instance id, driver and
 * description registry properties and the interface path through SetupApiInterfaceSet, which owns
 * the set and a growing text buffer. A value that cannot be read becomes an empty optional instead
 * of ending the walk. Watching is a pair of calls, WatchUsbDevices then StopWatching on the handle
 * it returned, and broadcast messages are decoded by DeviceChangeOfBroadcast.
 */
#include "platform/DeviceEnumeration.h"

#include "platform/DeviceBroadcast.h"

#include <windows.h>

#include <dbt.h>
#include <setupapi.h>

#include <vector>

namespace platform {

namespace {

// GUID_DEVINTERFACE_USB_DEVICE.
const GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

// One device information set of SetupAPI, destroyed with the object. Every
// read asks for the size first and grows one shared buffer (never shrinking
// it), which starts at 256 bytes.
class SetupApiInterfaceSet {
public:
    explicit SetupApiInterfaceSet(HDEVINFO set) : set_(set), buffer_(256) {}
    ~SetupApiInterfaceSet() { ::SetupDiDestroyDeviceInfoList(set_); }
    SetupApiInterfaceSet(const SetupApiInterfaceSet&) = delete;
    SetupApiInterfaceSet& operator=(const SetupApiInterfaceSet&) = delete;

    // SetupDiEnumDeviceInfo and SetupDiEnumDeviceInterfaces at the index; false
    // when either fails, with the reason in EndError.
    bool SelectMember(std::uint32_t index) {
        // The cbSize fields must be set before each enumeration call; resetting both also clears
        // what the previous index left in them.
        device_ = SP_DEVINFO_DATA{};
        device_.cbSize = sizeof device_;
        interface_ = SP_DEVICE_INTERFACE_DATA{};
        interface_.cbSize = sizeof interface_;
        // The same index selects the device and its interface, and the first failure,
        // ERROR_NO_MORE_ITEMS once past the end, stops the caller's loop.
        if (::SetupDiEnumDeviceInfo(set_, index, &device_) &&
            ::SetupDiEnumDeviceInterfaces(set_, nullptr, &kUsbDeviceInterface, index, &interface_))
            return true;
        endError_ = ::GetLastError();
        return false;
    }

    std::uint32_t EndError() const { return endError_; }

    // Fields in this order: instance id, driver property, interface path, description; each read
    // reuses buffer_, so each value is copied into its own string before the next read overwrites
    // it.
    UsbDeviceEntry Member() {
        return {InstanceId(), Property(SPDRP_DRIVER), DevicePath(), Property(SPDRP_DEVICEDESC)};
    }

private:
    std::optional<std::string> InstanceId() {
        // The first call only reports the needed size; if it fails for another reason, required
        // stays 0 and the buffer is tried at its current size.
        DWORD required = 0;
        ::SetupDiGetDeviceInstanceIdA(set_, &device_, nullptr, 0, &required);
        Grow(required);
        if (!::SetupDiGetDeviceInstanceIdA(set_, &device_, buffer_.data(), BufferSize(), nullptr))
            return std::nullopt;
        return Text();
    }

    // The interface path the device is opened by.
    std::optional<std::string> DevicePath() {
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailA(set_, &interface_, nullptr, 0, &required, nullptr);
        // At least the fixed struct, so the cbSize write below stays inside the buffer even when
        // the size query reported nothing.
        Grow(std::max<DWORD>(required, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(buffer_.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A); // 5 on 32-bit Windows
        if (!::SetupDiGetDeviceInterfaceDetailA(set_, &interface_, detail, BufferSize(), nullptr,
                                                nullptr))
            return std::nullopt;
        // That last byte lies outside what the system was told of, so DevicePath is terminated
        // inside the buffer.
        buffer_.back() = '\0';
        return std::string(detail->DevicePath);
    }

    std::optional<std::string> Property(DWORD property) {
        DWORD required = 0;
        ::SetupDiGetDeviceRegistryPropertyA(set_, &device_, property, nullptr, nullptr, 0,
                                            &required);
        Grow(required);
        // The value's type is not asked for; Text stops at the first zero byte, so a multi-string
        // value yields only its first string.
        if (!::SetupDiGetDeviceRegistryPropertyA(set_, &device_, property, nullptr,
                                                 reinterpret_cast<BYTE*>(buffer_.data()),
                                                 BufferSize(), nullptr))
            return std::nullopt;
        return Text();
    }

    // One byte more than the system is told of, so every text ends inside the buffer.
    void Grow(DWORD required) {
        // Example: required 300 grows the buffer to 301 bytes and BufferSize reports 300; a later
        // required of 100 keeps all 301.
        if (required + 1 > buffer_.size())
            buffer_.resize(required + 1);
    }
    DWORD BufferSize() const { return static_cast<DWORD>(buffer_.size() - 1); }
    std::string Text() {
        buffer_.back() = '\0';
        return std::string(buffer_.data());
    }

    HDEVINFO set_;
    std::vector<char> buffer_;
    SP_DEVINFO_DATA device_{};
    SP_DEVICE_INTERFACE_DATA interface_{};
    std::uint32_t endError_ = 0;
};

class SetupApiEnumerator : public DeviceEnumerator {
public:
    bool Prepare(const std::string&) override { return true; }

    UsbDeviceList PresentUsbDevices() override {
        UsbDeviceList list;
        HDEVINFO handle = ::SetupDiGetClassDevsA(&kUsbDeviceInterface, nullptr, nullptr,
                                                 DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        // started false tells the caller that no enumeration took place, which an empty device
        // list alone could not show.
        if (handle == INVALID_HANDLE_VALUE) {
            list.started = false;
            list.error = ::GetLastError();
            return list;
        }
        SetupApiInterfaceSet set(handle);
        for (DWORD index = 0; set.SelectMember(index); ++index)
            list.devices.push_back(set.Member());
        // ERROR_NO_MORE_ITEMS: the enumeration simply ran out.
        list.error = set.EndError() == ERROR_NO_MORE_ITEMS ? 0 : set.EndError();
        return list;
    }

    DeviceNotification WatchUsbDevices(WindowHandle window, std::uint32_t& error) override {
        DEV_BROADCAST_DEVICEINTERFACE_A filter{};
        filter.dbcc_size = sizeof filter; // 32
        filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        filter.dbcc_classguid = kUsbDeviceInterface;
        HDEVNOTIFY notification = ::RegisterDeviceNotificationA(
            reinterpret_cast<HWND>(window), &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
        // On success error is left untouched; on failure the returned handle is null.
        if (notification == nullptr)
            error = ::GetLastError();
        return reinterpret_cast<DeviceNotification>(notification);
    }

    void StopWatching(DeviceNotification notification) override {
        ::UnregisterDeviceNotification(reinterpret_cast<HDEVNOTIFY>(notification));
    }

    std::optional<UsbDeviceChange> DeviceChangeOf(std::uint32_t message, std::uintptr_t wParam,
                                                  std::intptr_t lParam) override {
        return DeviceChangeOfBroadcast(message, wParam, lParam);
    }
};

} // namespace

DeviceEnumerator& SystemDeviceEnumerator() {
    // Created on the first call, which C++ makes thread-safe, and never deleted, so every caller
    // shares the one enumerator for the life of the process.
    static auto* enumerator = new SetupApiEnumerator();
    return *enumerator;
}

} // namespace platform
