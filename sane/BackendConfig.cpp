/*
 * Reads the backend's configuration. ConfigFolders lists the folders to search, ReadBackendConfig
 * opens tovi.conf in the first folder that has one, and ParseBackendConfig reads its key and value
 * lines.
 */
#include "sane/BackendConfig.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tovi_sane {

namespace {

const char* const kDefaultConfigFolder = "/etc/sane.d";

std::string Trimmed(const std::string& text) {
    // The carriage return is trimmed as well, so files with CRLF line ends parse the same way.
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

BackendConfig ParseBackendConfig(const std::string& text) {
    BackendConfig config;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t blank = line.find_first_of(" \t");
        const std::string key = line.substr(0, blank);
        // The value is the rest of the line after the first blank, trimmed; for "data  /srv/x" it
        // is "/srv/x". Unknown keys are skipped, and a repeated key keeps its last value.
        const std::string value = blank == std::string::npos ? "" : Trimmed(line.substr(blank));
        if (key == "data")
            config.dataDirectory = value;
        else if (key == "simulator")
            config.simulatorFile = value;
    }
    return config;
}

std::vector<std::string> ConfigFolders(const char* environment, const std::string& fallback) {
    if (environment == nullptr || *environment == '\0')
        return {fallback};
    std::vector<std::string> folders;
    std::string list = environment;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = list.find(':', start);
        // When no colon is left, npos makes substr take the rest of the string. Empty pieces are
        // dropped, so "a::b:" gives a, b and then the fallback.
        const std::string folder = list.substr(start, colon - start);
        if (!folder.empty())
            folders.push_back(folder);
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    if (!list.empty() && list.back() == ':')
        folders.push_back(fallback);
    return folders;
}

BackendConfig ReadBackendConfig() {
    for (const std::string& folder :
         ConfigFolders(std::getenv("SANE_CONFIG_DIR"), kDefaultConfigFolder)) {
        std::ifstream file(folder + "/tovi.conf");
        if (!file)
            continue;
        std::stringstream text;
        text << file.rdbuf();
        return ParseBackendConfig(text.str());
    }
    return {};
}

} // namespace tovi_sane
