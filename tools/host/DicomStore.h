#pragma once

#include <string>
#include <vector>

// An archive (PACS) as the user names it: AET@HOST:PORT.
struct Archive {
    std::string calledAeTitle;
    std::string host;
    unsigned port = 0;

    std::string Name() const { return calledAeTitle + "@" + host + ":" + std::to_string(port); }
};

struct StoreSettings {
    std::string callingAeTitle = "TOVIHOST";
    unsigned timeoutSeconds = 30;
};

// False with the reason when the text names no archive.
bool ParseArchive(const std::string& text, Archive& archive, std::string& error);
// An AE title: 1 to 16 characters, no backslash or control character, not all blanks.
std::string CheckAeTitle(const std::string& title);
// Sends the files by C-STORE in one association and checks each response
// status. False, with a message that names the archive, when any file did not
// arrive; the files themselves are never touched.
bool StoreFiles(const Archive& archive, const StoreSettings& settings,
                const std::vector<std::string>& paths, std::string& error);
