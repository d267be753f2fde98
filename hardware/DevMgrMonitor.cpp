/*
 * Keeps a hidden window that receives the enumerator's USB arrival and removal messages and passes
 * them to the device manager that owns it. InstallMonitor registers the class, creates the window,
 * records it in a process-wide registry and then starts watching. RemoveMonitor undoes these steps
 * in reverse order. The static window procedure is called without a manager pointer, so it finds
 * its manager through the registry. An arrival rescans every present device, and a removal closes
 * the device and drops it from the list.
 */
#include <map>
#include <mutex>

#include "hardware/DevMgr.h"
#include "hardware/DeviceLog.h"
#include "support/Translation.h"

// The hidden "KUsbWnd" window and what it hears: the enumeration's messages of
// USB devices arriving and leaving.
namespace {

const char* const kMonitorClass = "KUsbWnd";
// The notification kind that tells the capture its sensor was removed.
constexpr std::int32_t kDeviceRemovedNotification = 5;

// How the removal names the device: its family and sensor id, else its instance id.
std::string RemovedDeviceText(const Device& device) {
    if (device.SensorId().empty())
        return device.InstanceId();
    return device.FamilyKey() + " " + device.SensorId();
}

// Which manager each monitor window serves.
class MonitorRegistry {
public:
    void Add(platform::WindowHandle window, CDevMgr* manager) {
        std::lock_guard<std::mutex> lock(mutex_);
        managers_[window] = manager;
    }
    void Remove(platform::WindowHandle window) {
        std::lock_guard<std::mutex> lock(mutex_);
        managers_.erase(window);
    }
    CDevMgr* Find(platform::WindowHandle window) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = managers_.find(window);
        return found == managers_.end() ? nullptr : found->second;
    }

private:
    std::mutex mutex_;
    std::map<platform::WindowHandle, CDevMgr*> managers_;
};

MonitorRegistry& Monitors() {
    // The registry is never deleted, so window lookups still work while the process's static
    // objects are being destroyed.
    static auto* registry = new MonitorRegistry();
    return *registry;
}

} // namespace

bool CDevMgr::InstallMonitor() {
    // A second install is refused while a window exists, so it never replaces the current one.
    if (monitorWindow_ != 0)
        return false;
    LogStep("DevMgr::InstallMonitor()");
    if (!windows_)
        windows_ = platform::CurrentWindowSystem();
    if (!enumerator_)
        enumerator_ = platform::CurrentDeviceEnumerator();
    std::uint32_t error = windows_->RegisterWindowClass(kMonitorClass, &CDevMgr::WindowProcedure);
    // A class that is already registered, by this or another manager, is accepted as it is.
    if (error != 0 && error != platform::kClassAlreadyExists) {
        SetTranslatedError("The monitor class could not be registered with the operating system "
                           "(OS error = %lu).",
                           static_cast<unsigned long>(error));
        return false;
    }
    monitorWindow_ = windows_->CreateHiddenWindow(kMonitorClass, error);
    if (monitorWindow_ == 0) {
        SetTranslatedError("The monitor class could not be created (OS error = %lu).",
                           static_cast<unsigned long>(error));
        return false;
    }
    // The window is registered before watching starts, so the first device message already finds
    // this manager.
    Monitors().Add(monitorWindow_, this);
    notification_ = enumerator_->WatchUsbDevices(monitorWindow_, error);
    if (notification_ == 0) {
        SetTranslatedError("The monitor class could not be registered (OS error = %lu).",
                           static_cast<unsigned long>(error));
        return false;
    }
    return true;
}

void CDevMgr::RemoveMonitor() {
    if (notification_ != 0)
        enumerator_->StopWatching(notification_);
    if (monitorWindow_ != 0) {
        // The window leaves the registry before it is destroyed, so messages sent during
        // destruction go to the default procedure and not to this manager.
        Monitors().Remove(monitorWindow_);
        windows_->DestroyHiddenWindow(monitorWindow_);
    }
    if (windows_)
        windows_->UnregisterWindowClass(kMonitorClass);
    // Clearing both lets InstallMonitor run again.
    notification_ = 0;
    monitorWindow_ = 0;
}

platform::MessageResult CDevMgr::WindowProcedure(platform::WindowHandle window,
                                                 std::uint32_t message, std::uintptr_t wParam,
                                                 std::intptr_t lParam) {
    CDevMgr* manager = Monitors().Find(window);
    if (manager != nullptr && manager->enumerator_) {
        if (auto change = manager->enumerator_->DeviceChangeOf(message, wParam, lParam))
            manager->OnDeviceChange(*change);
    }
    std::shared_ptr<platform::WindowSystem> windows =
        manager != nullptr ? manager->windows_ : platform::CurrentWindowSystem();
    // Every message, handled or not, still goes to a default procedure, and windows without a
    // manager use the current window system.
    return windows->DefaultProcedure(window, message, wParam, lParam);
}

void CDevMgr::OnDeviceChange(const platform::UsbDeviceChange& change) {
    LogStep("DevMgr::OnDevicesChanged()");
    if (!change.removal) {
        // An arrival rescans every present device, and those already in the list are skipped.
        CreateDevices();
        return;
    }
    auto found = FindDevice(change.instanceId);
    if (found == devices_.end())
        return;
    // Whoever still holds the device keeps it alive, closed.
    DeviceRef device = std::move(*found);
    devices_.erase(found);
    // The device is closed before its count is read. The local reference is the one the list held,
    // so a count above one means another holder, such as a capture. With no other holder, the
    // device is deleted when this function returns.
    device->Close();
    // A capture holds it: its controller hears that the sensor is gone.
    if (device->ReferenceCount() > 1)
        device->Notify(RemovedDeviceText(*device).c_str(), kDeviceRemovedNotification, 0);
}
