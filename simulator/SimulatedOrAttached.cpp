/*
 * Installs a device enumerator that chooses, at each Prepare, between a simulated system and the
 * platform's own enumeration of attached USB devices, depending on whether the data directory
 * holds "simulator.xml". The same SimulatedSystem is also made the USB driver, so only enumeration
 * switches between the two. Every other enumerator call forwards to the target the last Prepare
 * chose, read under a mutex so that a concurrent Prepare can swap it. Before any Prepare, the
 * simulated system is the target.
 */
#include <mutex>

#include "simulator/SimulatedSystem.h"
#include "support/FileHelpers.h"

namespace simulator {

namespace {

// The simulated system when the data directory has "simulator.xml", else the
// system's enumeration of the attached sensors; chosen at each Prepare.
class SimulatedOrAttached : public platform::DeviceEnumerator {
public:
    explicit SimulatedOrAttached(std::shared_ptr<SimulatedSystem> simulated)
        : simulated_(std::move(simulated)), chosen_(simulated_) {}

    bool Prepare(const std::string& dataDirectory) override {
        std::shared_ptr<platform::DeviceEnumerator> chosen = simulated_;
        // The system enumerator is a process-wide object not owned here, so the shared_ptr gets a
        // deleter that does nothing.
        if (!ksp::FileExists(dataDirectory + "\\simulator.xml"))
            chosen.reset(&platform::SystemDeviceEnumerator(), [](platform::DeviceEnumerator*) {});
        {
            // The choice is published first, and the chosen enumerator's Prepare runs on the local
            // copy outside the lock, so mutex_ is not held while it prepares.
            std::lock_guard<std::mutex> lock(mutex_);
            chosen_ = chosen;
        }
        return chosen->Prepare(dataDirectory);
    }
    platform::UsbDeviceList PresentUsbDevices() override { return Chosen()->PresentUsbDevices(); }
    platform::DeviceNotification WatchUsbDevices(platform::WindowHandle window,
                                                 std::uint32_t& error) override {
        return Chosen()->WatchUsbDevices(window, error);
    }
    void StopWatching(platform::DeviceNotification notification) override {
        Chosen()->StopWatching(notification);
    }
    std::optional<platform::UsbDeviceChange>
    DeviceChangeOf(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) override {
        return Chosen()->DeviceChangeOf(message, wParam, lParam);
    }

private:
    // Returns a copy, so the target stays alive for the forwarded call even if Prepare replaces
    // chosen_ in the meantime.
    std::shared_ptr<platform::DeviceEnumerator> Chosen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chosen_;
    }

    std::shared_ptr<SimulatedSystem> simulated_;
    std::mutex mutex_;
    std::shared_ptr<platform::DeviceEnumerator> chosen_;
};

} // namespace

void InstallSimulatedOrAttached() {
    auto system = std::make_shared<SimulatedSystem>();
    // The simulated system stays the USB driver whichever enumerator Prepare later picks.
    platform::SetUsbDriver(system);
    platform::SetDeviceEnumerator(std::make_shared<SimulatedOrAttached>(system));
}

} // namespace simulator
