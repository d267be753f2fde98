// A host's sequence of actions through the exports, re-entering them from its
// status callback and from a timer while a capture runs; a broken check aborts.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/ExportSequence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static export_sequence::ExportSequence sequence([] {
        export_sequence::Settings settings;
        settings.resourcesDirectory = TOVI_RESOURCES;
        settings.fail = [](const std::string& what) {
            std::fprintf(stderr, "export sequence: %s\n", what.c_str());
            std::abort();
        };
        // EXPORT_SEQUENCE_TRACE=1 tells what each step did, for reading a failing input.
        if (std::getenv("EXPORT_SEQUENCE_TRACE") != nullptr)
            settings.trace = [](const std::string& line) {
                std::fprintf(stderr, "  %s\n", line.c_str());
            };
        return settings;
    }());
    sequence.Run(data, size);
    return 0;
}
