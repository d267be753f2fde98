#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace export_sequence {

// Called for every broken expectation, from whichever thread saw it.
using FailureReport = std::function<void(const std::string& what)>;

struct Settings {
    // The folder holding the shipped settings.xml.
    std::string resourcesDirectory;
    FailureReport fail;
    // When set, hears what each step did (for reading a failing input).
    std::function<void(const std::string& line)> trace;
    // Real seconds one export may take; past them the run is reported hung and aborts.
    unsigned hangSeconds = 60;
};

// A host's actions decoded from bytes and performed through the SED exports:
// captures, group brackets, option records, dialogs and their answers, DIBs to
// turn, sensors plugged and pulled, and re-entry from the host's status
// callback and from a timer of its hidden window while a capture runs. Each
// input runs against a fresh module with simulated sensors in virtual time,
// and every action is checked: devices and driver handles released, images
// valid, "done" once per capture, bounded virtual time.
class ExportSequence {
public:
    explicit ExportSequence(Settings settings);
    ~ExportSequence();
    ExportSequence(const ExportSequence&) = delete;
    ExportSequence& operator=(const ExportSequence&) = delete;

    void Run(const std::uint8_t* data, std::size_t size);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace export_sequence
