#pragma once

#include <string>
#include <vector>

namespace tovi_sane {

// What "tovi.conf" says: the plug-in data directory (settings.xml and the
// Devices folder) and, until a USB transport serves real sensors here, the
// simulator's sensor file. Lines are "data DIR" and "simulator FILE"; blank
// lines and those starting with '#' are skipped.
struct BackendConfig {
    std::string dataDirectory;
    std::string simulatorFile;
};

BackendConfig ParseBackendConfig(const std::string& text);
// The folders SANE reads configuration from: SANE_CONFIG_DIR (':'-separated;
// a trailing ':' appends the default folder), else the default.
std::vector<std::string> ConfigFolders(const char* environment, const std::string& fallback);
// "tovi.conf" from the first folder that has one; an empty configuration when none does.
BackendConfig ReadBackendConfig();

} // namespace tovi_sane
