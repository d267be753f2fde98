/*
 * Prepares the simulated driver once. It reads the setup from the explicit file or the data
 * directory's "simulator.xml", or uses the defaults when no such file exists. It then installs a
 * clock for the setup's time scale and attaches the configured sensors at the current time. A read
 * or parse failure sets the translated error and leaves the system unprepared, so a later Prepare
 * tries again.
 */
#include "simulator/SimulatedSystem.h"

#include <memory>

#include "platform/Clock.h"
#include "simulator/SimulatorConfig.h"
#include "support/FileHelpers.h"
#include "support/Translation.h"

namespace simulator {

namespace {

bool LoadSetup(const std::string& path, SimulatorSetup& setup) {
    std::uint32_t size = 0;
    // A null buffer from an unreadable file and a failed parse both end in the same message.
    std::unique_ptr<char[]> text = ksp::ReadWholeFile(path, size);
    if (text && ParseSimulatorSetup(text.get(), setup))
        return true;
    SetTranslatedError("The settings file '%s' could not be properly interrupted.  Please check "
                       "the installation and then retry the operation.",
                       path.c_str());
    return false;
}

// Waits and time-outs of sensors and devices at the file's pace.
void InstallTimeScale(double timeScale) {
    // A scale of exactly 1 keeps whatever clock is current; any other value wraps the system
    // clock, not the current one.
    if (timeScale == 1.0)
        return;
    // The system clock is not owned here, hence the deleter that does nothing.
    std::shared_ptr<platform::Clock> system(&platform::SystemClock(), [](platform::Clock*) {});
    platform::SetClock(std::make_shared<platform::ScaledClock>(system, timeScale));
}

} // namespace

bool SimulatedSystem::Prepare(const std::string& dataDirectory) {
    if (prepared_)
        return true;
    const std::string path = setupFile_.empty() ? dataDirectory + "\\simulator.xml" : setupFile_;
    SimulatorSetup setup = DefaultSimulatorSetup();
    // A missing file is not an error and the defaults stand; only an existing file that fails to
    // load stops Prepare.
    if (ksp::FileExists(path) && !LoadSetup(path, setup))
        return false;
    InstallTimeScale(setup.timeScale);
    // Runs after InstallTimeScale, so the attach time and later sensor times come from the scaled
    // clock.
    AttachSensors(*this, setup, platform::CurrentClock().Milliseconds());
    // Set only on success: a failed load is retried on the next call, while a successful one is
    // never repeated even if the file later changes.
    prepared_ = true;
    return true;
}

void InstallSimulatedSystem(const std::string& setupFile) {
    auto system = std::make_shared<SimulatedSystem>(setupFile);
    platform::SetUsbDriver(system);
    platform::SetDeviceEnumerator(system);
}

} // namespace simulator
