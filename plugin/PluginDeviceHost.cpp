/*
 * Answers the devices' questions from the module's single plug-in state: the data directory,
 * whether the user stopped the capture, and the two capture options taken when the capture
 * started.
 */
#include "plugin/PluginDeviceHost.h"

#include "plugin/PluginState.h"

namespace {

const PluginState& State() {
    return PluginModule::Instance().state;
}

} // namespace

std::string PluginDeviceHost::DataDirectory() const {
    return State().sedDir;
}

bool PluginDeviceHost::UserTerminated() const {
    return State().userTerminated != 0;
}

bool PluginDeviceHost::ExtendedFlushTimes() const {
    return State().captureExtendedFlush != 0;
}

bool PluginDeviceHost::SaveRawDump() const {
    return State().captureSavesRawDump != 0;
}
