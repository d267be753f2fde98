/*
 * Keeps the sensors the SANE backend lists and opens, all under one mutex. GetDevices asks the
 * device manager for each device, identifies the ones no scanner holds and publishes the entries
 * as the null-terminated SANE_Device list. Open picks an entry, creates its device, records its
 * name in inUse_ and hands the device to a Scanner inside a DeviceLease. When the lease is
 * destroyed, it closes the device and calls Release, which frees the name again.
 */
#include "sane/Backend.h"

#include <new>

#include "sane/Scanner.h"
#include "simulator/SimulatedSystem.h"

namespace tovi_sane {

namespace {

// Room for the sensor id that Identify writes; Describe forces the last byte to a terminator.
constexpr std::size_t kIdentifyBuffer = 32;

std::int32_t IgnoreNotification(const char*, std::int32_t, std::int32_t) {
    return 0;
}

// "2000 class D", "2000+ class C", "ToviRay".
std::string ModelOf(Device& device, const std::string& sensorId) {
    if (device.FamilyKey() == "TOVIRAY")
        return "ToviRay";
    std::string model = device.ProcessingFamily() == 2 ? "2000+" : "2000";
    if (!sensorId.empty())
        model += std::string(" class ") + sensorId.back();
    return model;
}

ui::PageFamily FamilyOf(Device& device) {
    return static_cast<ui::PageFamily>(device.ProcessingFamily());
}

} // namespace

DeviceLease::DeviceLease(Backend& backend, DeviceRef device, std::string name)
    : backend_(backend), device_(std::move(device)), name_(std::move(name)) {}

DeviceLease::~DeviceLease() {
    device_->Close();
    // The device is closed and dropped before the name is freed, so a later Open of that name gets
    // a sensor that is no longer in use.
    device_ = DeviceRef();
    backend_.Release(name_);
}

BackendHost& DeviceLease::Host() {
    return backend_.Host();
}

Backend::Backend(const BackendConfig& config)
    : host_(std::make_shared<BackendHost>(config.dataDirectory)) {
    if (!config.simulatorFile.empty())
        simulator::InstallSimulatedSystem(config.simulatorFile);
    manager_ = std::make_unique<CDevMgr>(host_);
}

Backend::~Backend() = default;

bool Backend::Initialize() {
    // A failed start is tried again on the next call; a negative result from the manager counts as
    // failure.
    if (!initialized_)
        initialized_ = manager_->Initialize(&IgnoreNotification) >= 0;
    return initialized_;
}

Backend::Entry Backend::Describe(Device& device) {
    char sensorId[kIdentifyBuffer] = {};
    device.Identify(sensorId);
    // Terminated even if Identify filled all 32 bytes.
    sensorId[kIdentifyBuffer - 1] = '\0';
    device.SetSensorId(sensorId);
    return {device.InstanceId(), "Tovi", ModelOf(device, sensorId), "intra-oral X-ray sensor",
            sensorId};
}

SANE_Status Backend::GetDevices(const SANE_Device*** list) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Initialize())
        return SANE_STATUS_IO_ERROR;
    std::vector<Entry> entries;
    for (std::size_t index = 0; index < manager_->DeviceCount(); ++index) {
        DeviceRef device = manager_->GetDevice(index);
        if (!device)
            continue;
        // Identifying resets the sensor: never one that a scanner holds.
        if (inUse_.count(device->InstanceId()) != 0) {
            // A held sensor keeps the entry it had before; if no earlier entry exists, it drops
            // out of the list.
            for (const Entry& known : entries_)
                if (known.name == device->InstanceId())
                    entries.push_back(known);
            continue;
        }
        entries.push_back(Describe(*device));
    }
    entries_ = std::move(entries);
    // The returned array and its strings live in list_, devices_ and entries_, so they stay valid
    // only until the next call rebuilds them.
    Publish();
    *list = list_.data();
    return SANE_STATUS_GOOD;
}

void Backend::Publish() {
    devices_.clear();
    for (const Entry& entry : entries_)
        devices_.push_back(
            {entry.name.c_str(), entry.vendor.c_str(), entry.model.c_str(), entry.type.c_str()});
    list_.clear();
    // Addresses are taken only after devices_ is complete, because pushing into it could move its
    // elements.
    for (const SANE_Device& device : devices_)
        list_.push_back(&device);
    list_.push_back(nullptr);
}

SANE_Status Backend::Open(const std::string& name, std::unique_ptr<Scanner>& scanner) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (entries_.empty()) {
        // GetDevices locks the same mutex itself, so the lock is released around the call.
        lock.unlock();
        const SANE_Device** list = nullptr;
        if (GetDevices(&list) != SANE_STATUS_GOOD)
            return SANE_STATUS_IO_ERROR;
        lock.lock();
    }
    const Entry* found = nullptr;
    // An empty name matches every entry, and the first match is kept.
    for (const Entry& entry : entries_)
        if (name.empty() || entry.name == name)
            found = found == nullptr ? &entry : found;
    if (found == nullptr)
        return SANE_STATUS_INVAL;
    if (inUse_.count(found->name) != 0)
        return SANE_STATUS_DEVICE_BUSY;
    DeviceRef device;
    if (manager_->CreateDevice(found->name, found->sensorId, device) < 0 || !device)
        return SANE_STATUS_IO_ERROR;
    inUse_.insert(found->name);
    // Before any binning is asked for: the sensor's full resolution.
    const SANE_Int dpi = device->GetResolutionX();
    const ui::PageFamily family = FamilyOf(*device);
    auto lease = std::make_unique<DeviceLease>(*this, std::move(device), found->name);
    // Released before the scanner is built: if building it throws, the lease's destructor calls
    // Release, which locks this same mutex.
    lock.unlock();
    scanner = std::make_unique<Scanner>(std::move(lease), family, dpi);
    return SANE_STATUS_GOOD;
}

void Backend::Release(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_.erase(name);
}

} // namespace tovi_sane
