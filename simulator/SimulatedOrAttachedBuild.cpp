#include "simulator/SimulatedSystem.h"

// Linked into the native plug-in: from the module's load on, its sensors are
// the simulator's, or the attached ones for a data directory without "simulator.xml".
namespace {

[[maybe_unused]] const bool kSimulatedOrAttachedInstalled = [] {
    simulator::InstallSimulatedOrAttached();
    return true;
}();

} // namespace
