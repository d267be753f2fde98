/*
 * Turns each supported sensor among the USB devices the enumerator reports into a device in the
 * manager's list. CreateDevices asks for the present devices once and hands each entry to
 * TryCreateDevice, which filters it and builds the device through MakeDevice. Arrivals heard by
 * the monitor run the same scan again, so entries already in the list are skipped by instance id.
 */
#include "hardware/DevMgr.h"
#include "hardware/Device2000.h"
#include "hardware/DeviceLog.h"
#include "hardware/DeviceToviRay.h"
#include "support/TextCase.h"
#include "support/TextFormat.h"
#include "support/Translation.h"

// Creating a device for every supported sensor among the present USB devices.
namespace {

constexpr std::int32_t kVendorId = 0x7A1C;
constexpr std::int32_t kProduct2000 = 0x2000;
constexpr std::int32_t kProductToviRay = 0x1005;

std::string FamilyKeyOf(std::int32_t productId) {
    // The ToviRay product gets a fixed key, and any other id becomes its lowercase hexadecimal
    // form, so 0x2000 gives "2000".
    return productId == kProductToviRay ? "TOVIRAY" : FormatText("%x", productId);
}

} // namespace

bool CDevMgr::CreateDevices() {
    LogStep("DevMgr::CreateDevices()");
    if (!enumerator_)
        enumerator_ = platform::CurrentDeviceEnumerator();
    platform::UsbDeviceList present = enumerator_->PresentUsbDevices();
    if (!present.started) {
        SetTranslatedError("No devices could be located on this computer (OS error = %lu).",
                           static_cast<unsigned long>(present.error));
        return false;
    }
    for (const platform::UsbDeviceEntry& entry : present.devices)
        TryCreateDevice(entry);
    // Entries found before an enumeration error are still added, but the call then returns false.
    return present.error == 0;
}

// The skip rules: every skip leaves the list as it was; a skipped entry's channel is dropped.
void CDevMgr::TryCreateDevice(const platform::UsbDeviceEntry& entry) {
    if (!entry.instanceId || entry.instanceId->empty())
        return;
    // The id is lowercased once, so the vid and pid parsing and the duplicate search all see the
    // same text.
    const std::string instanceId = ToLowerText(*entry.instanceId);
    if (ParseUsbId(instanceId, "vid") != kVendorId || FindDevice(instanceId) != devices_.end())
        return;
    const std::int32_t productId = ParseUsbId(instanceId, "pid");
    std::unique_ptr<UsbIo> channel =
        CreateUsbIo(static_cast<std::uint32_t>(productId), entry.driverKey.value_or(""));
    if (!channel)
        return;
    // Without a path there is nothing the device could open.
    if (!entry.path || !entry.description)
        return;
    LogStep("DevMgr::TryCreateDevice()");
    const std::string familyKey = FamilyKeyOf(productId);
    // A product with no section in the loaded settings is skipped.
    if (settings_->Find(familyKey) == nullptr)
        return;
    DeviceRef device = MakeDevice(productId, std::move(channel), *entry.path);
    if (!device)
        return;
    device->SetInstanceId(instanceId);
    device->SetFamilyKey(familyKey);
    devices_.push_back(std::move(device));
}

DeviceRef CDevMgr::MakeDevice(std::int32_t productId, std::unique_ptr<UsbIo> channel,
                              const std::string& devicePath) {
    switch (productId) {
    case kProductToviRay:
        return DeviceRef::Make<DeviceTOVIRAY>(std::move(channel), devicePath, notify_, deviceHost_);
    case kProduct2000:
        return DeviceRef::Make<Device2000>(std::move(channel), devicePath, notify_, deviceHost_);
    default:
        // A product that has settings but no device class here yields an empty reference, which
        // TryCreateDevice skips.
        return DeviceRef();
    }
}
