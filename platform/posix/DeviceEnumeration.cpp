#include "platform/DeviceEnumeration.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "platform/UsbBus.h"

namespace platform {

namespace {

// Only the vendor's devices are worth listing; the device manager skips the rest.
constexpr std::uint16_t kSensorVendor = 0x7A1C;
// WM_APP + 0x33: a device of the bus arrived (wParam 1) or left (0); the data is its path.
constexpr std::uint32_t kBusDeviceChange = 0x8033;

// "USB\VID_7A1C&PID_2000\<port path>&<serial>": the instance id of a device
// that keeps its identity while it stays in its port.
std::string InstanceIdOf(const UsbSensorInfo& sensor) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "USB\\VID_%04X&PID_%04X\\", sensor.vendorId,
                  sensor.productId);
    std::string location = sensor.path.substr(sensor.path.find(':') + 1);
    return prefix + location + (sensor.serial.empty() ? "" : "&" + sensor.serial);
}

// The sensors of the user-space bus; its hot-plug reports reach the watching
// window as messages of its own.
class BusDeviceEnumerator : public DeviceEnumerator {
public:
    bool Prepare(const std::string&) override { return true; }

    UsbDeviceList PresentUsbDevices() override {
        UsbDeviceList list;
        std::lock_guard<std::mutex> lock(mutex_);
        for (const UsbSensorInfo& sensor : CurrentUsbBus()->Sensors(kSensorVendor)) {
            std::string instanceId = InstanceIdOf(sensor);
            instanceIds_[sensor.path] = instanceId;
            list.devices.push_back(
                {instanceId, std::string(kUserSpaceDriverKey), sensor.path, "Tovi USB II Sensor"});
        }
        return list;
    }

    // Without hot-plug on the platform, a sensor plugged in later is found at
    // the next initialisation.
    DeviceNotification WatchUsbDevices(WindowHandle window, std::uint32_t&) override {
        std::shared_ptr<WindowSystem> windows = CurrentWindowSystem();
        std::unique_ptr<UsbWatch> watch = CurrentUsbBus()->Watch(
            kSensorVendor, [windows, window](bool arrived, const UsbSensorInfo& sensor) {
                std::vector<std::uint8_t> path(sensor.path.begin(), sensor.path.end());
                path.push_back(0);
                windows->PostData(window, kBusDeviceChange, arrived ? 1 : 0, std::move(path));
            });
        std::lock_guard<std::mutex> lock(mutex_);
        watches_[++lastNotification_] = std::move(watch);
        return lastNotification_;
    }

    void StopWatching(DeviceNotification notification) override {
        std::unique_ptr<UsbWatch> stopping;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto found = watches_.find(notification);
            if (found == watches_.end())
                return;
            stopping = std::move(found->second);
            watches_.erase(found);
        }
        // The watch's thread ends here, outside the lock its reports never take.
    }

    std::optional<UsbDeviceChange> DeviceChangeOf(std::uint32_t message, std::uintptr_t wParam,
                                                  std::intptr_t lParam) override {
        if (message != kBusDeviceChange || lParam == 0)
            return std::nullopt;
        if (wParam == 1)
            return UsbDeviceChange{false, {}};
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = instanceIds_.find(reinterpret_cast<const char*>(lParam));
        return UsbDeviceChange{true, found == instanceIds_.end() ? std::string() : found->second};
    }

private:
    std::mutex mutex_;
    // The instance id each path had when last listed: a device that left cannot be asked.
    std::map<std::string, std::string> instanceIds_;
    std::map<DeviceNotification, std::unique_ptr<UsbWatch>> watches_;
    DeviceNotification lastNotification_ = 0;
};

} // namespace

DeviceEnumerator& SystemDeviceEnumerator() {
    static auto* enumerator = new BusDeviceEnumerator();
    return *enumerator;
}

} // namespace platform
