#pragma once

#include <sane/sane.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "hardware/DevMgr.h"
#include "hardware/DeviceHost.h"
#include "hardware/SensorSettings.h"
#include "sane/BackendConfig.h"

namespace tovi_sane {

class Scanner;

// What the devices read from the backend: its data directory and whether the
// scan in progress was cancelled.
class BackendHost : public DeviceHost {
public:
    explicit BackendHost(std::string dataDirectory) : dataDirectory_(std::move(dataDirectory)) {}
    std::string DataDirectory() const override { return dataDirectory_; }
    const SensorSettings& Settings() const override { return noSettings_; }
    bool UserTerminated() const override { return cancelled.load(); }
    bool ExtendedFlushTimes() const override { return false; }
    bool SaveRawDump() const override { return false; }

    std::atomic<bool> cancelled{false};

private:
    std::string dataDirectory_;
    SensorSettings noSettings_;
};

class Backend;

// A sensor a scanner holds: opened for it, closed and handed back with it.
class DeviceLease {
public:
    DeviceLease(Backend& backend, DeviceRef device, std::string name);
    ~DeviceLease();
    DeviceLease(const DeviceLease&) = delete;
    DeviceLease& operator=(const DeviceLease&) = delete;

    Device& Get() { return *device_; }
    BackendHost& Host();

private:
    Backend& backend_;
    DeviceRef device_;
    std::string name_;
};

// The backend's sensors: the device manager over the process's USB port (the
// simulator's until a transport serves real sensors) and the devices in use.
class Backend {
public:
    explicit Backend(const BackendConfig& config);
    ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    SANE_Status GetDevices(const SANE_Device*** list);
    // An empty name opens the first sensor.
    SANE_Status Open(const std::string& name, std::unique_ptr<Scanner>& scanner);
    void Release(const std::string& name);
    BackendHost& Host() { return *host_; }

private:
    struct Entry {
        std::string name, vendor, model, type, sensorId;
    };
    bool Initialize();
    Entry Describe(Device& device);
    void Publish();

    std::shared_ptr<BackendHost> host_;
    std::unique_ptr<CDevMgr> manager_;
    bool initialized_ = false;
    std::vector<Entry> entries_;
    std::vector<SANE_Device> devices_;
    std::vector<const SANE_Device*> list_;
    std::mutex mutex_;
    std::set<std::string> inUse_;
};

} // namespace tovi_sane
