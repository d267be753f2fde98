/*
 * Turns the command line into a HostArguments record. The first word must be one of the known
 * sub-commands, and each later word is an option followed by its value. The exceptions are
 * --whole-mouth, which stands alone, and the file names of store. Patient and study options are
 * tried first and checked against their DICOM rules as they are read. The other options are stored
 * as given or parsed into bounded numbers, a family index or tooth masks, and any unknown option,
 * missing value or out-of-range number stops parsing.
 */
#include "tools/host/HostArguments.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "support/TeethList.h"

// Printed after every parse error; it lists the commands and options the parser below accepts.
const char* const kHostUsage =
    "usage: tovi-host <command> [options]\n"
    "commands:\n"
    "  list       the attached sensors (the selection list) and the hardware summary\n"
    "  info       the interface version, the sensor and the option record field by field\n"
    "  capture    capture to --out FILE (.bmp, .png, .dcm natively); --bits 8|16,\n"
    "             --teeth 8,9 --primary A,B or --whole-mouth, --count N (a series in a group)\n"
    "  options    the plug-in's options sheet; the record is saved to --record\n"
    "  configure  the plug-in's sensor selection; the record is saved to --record\n"
    "  reorient   --in BMP --out BMP from --teeth/--primary to --to-teeth/--to-primary\n"
    "  replay     --in DUMP --out FILE through the chain of --family 2000|2000plus|toviray\n"
    "  store      --to AET@HOST:PORT FILE.dcm...: C-STORE to an archive (natively)\n"
    "options:\n"
    "  --plugin FILE   the plug-in (default: the one built beside this program)\n"
    "  --data DIR      the data directory with settings.xml (default: .)\n"
    "  --record FILE   the option record: handed to the plug-in, saved after a dialog\n"
    "  --sensor N      the host's sensor number in status callbacks (default 1)\n"
    "DICOM (natively):\n"
    "  --patient-name Family^Given  --patient-id ID  --birth-date YYYYMMDD  --sex M|F|O\n"
    "  --accession NUMBER  --study-uid UID   the patient and study of the captures\n"
    "  --send AET@HOST:PORT   store each DICOM capture in that archive too\n"
    "  --calling-aet TITLE    this station's AE title (default TOVIHOST)\n"
    "  --timeout SECONDS      for reaching the archive and each answer (default 30)\n";

namespace {

// "8,9" as tooth numbers only, or "A,B" as letters only.
bool ParseTeeth(const std::string& list, bool letters, std::uint32_t& mask) {
    // The list is parsed into both masks. A --teeth list that yields any primary bit fails, and so
    // does a --primary list that yields any permanent bit.
    std::uint32_t permanent = 0, primary = 0;
    if (!ParseTeethList(list, permanent, primary) || (letters ? permanent : primary) != 0)
        return false;
    mask = letters ? primary : permanent;
    return true;
}

// At most six digits, so stoi cannot overflow and no sign or space gets through, and then the
// value must lie in low..high. Example: "0" for --count is refused by its range of 1 to 1000.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
    if (text.empty() || text.size() > 6 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

bool ParseFamily(const std::string& text, std::int32_t& family) {
    // The family is the name's index in this array, so this order fixes the number given to the
    // replay; the second name gives 1.
    const char* const names[] = {"2000", "toviray", "2000plus"};
    for (std::int32_t index = 0; index < 3; ++index)
        if (text == names[index]) {
            family = index;
            return true;
        }
    return false;
}

// The patient and study, each value checked as its DICOM attribute needs:
// nothing when `name` is none of theirs, else "" or why the value cannot stand.
std::optional<std::string> ParseStudyOption(const std::string& name, const std::string& value,
                                            DicomStudy& study) {
    // Each entry ties an option name to a DicomStudy member pointer and to the check for that
    // attribute.
    struct Field {
        const char* name;
        std::string DicomStudy::*member;
        std::string (*check)(const std::string&);
    };
    static const Field fields[] = {
        {"--patient-name", &DicomStudy::patientName, &CheckPersonName},
        {"--patient-id", &DicomStudy::patientId, &CheckPatientId},
        {"--birth-date", &DicomStudy::birthDate, &CheckDate},
        {"--sex", &DicomStudy::sex, &CheckSex},
        {"--accession", &DicomStudy::accession, &CheckAccession},
        {"--study-uid", &DicomStudy::studyUid, &CheckUid},
    };
    for (const Field& field : fields)
        if (name == field.name) {
            // The value is stored before it is checked, so a refused value still lands in study;
            // the caller then stops parsing.
            study.*field.member = value;
            return field.check(value);
        }
    // nullopt tells the caller to try the other options, while an engaged empty string means
    // accepted.
    return std::nullopt;
}

bool ParseOption(const std::string& name, const std::string& value, HostArguments& arguments) {
    // Each name either stores its value as given and reaches the true below, or returns its
    // parser's result. --send and --to both set archive. --bits accepts only "8" or "16", so "08"
    // fails even though it lies in ParseNumber's range, and an unknown name returns false.
    if (name == "--plugin")
        arguments.plugin = value;
    else if (name == "--data")
        arguments.dataDirectory = value;
    else if (name == "--record")
        arguments.recordFile = value;
    else if (name == "--out")
        arguments.output = value;
    else if (name == "--in")
        arguments.input = value;
    else if (name == "--sensor")
        return ParseNumber(value, 0, 999999, arguments.sensorNumber);
    else if (name == "--bits")
        return (value == "8" || value == "16") && ParseNumber(value, 8, 16, arguments.bits);
    else if (name == "--count")
        return ParseNumber(value, 1, 1000, arguments.count);
    else if (name == "--family")
        return ParseFamily(value, arguments.family);
    else if (name == "--teeth")
        return ParseTeeth(value, false, arguments.permanentTeeth);
    else if (name == "--primary")
        return ParseTeeth(value, true, arguments.primaryTeeth);
    else if (name == "--to-teeth")
        return ParseTeeth(value, false, arguments.newPermanentTeeth);
    else if (name == "--to-primary")
        return ParseTeeth(value, true, arguments.newPrimaryTeeth);
    else if (name == "--send" || name == "--to")
        arguments.archive = value;
    else if (name == "--calling-aet")
        arguments.callingAeTitle = value;
    else if (name == "--timeout")
        return ParseNumber(value, 1, 3600, arguments.timeoutSeconds);
    else
        return false;
    return true;
}

} // namespace

bool ParseHostArguments(const std::vector<std::string>& words, HostArguments& arguments,
                        std::string& error) {
    if (words.empty()) {
        error = "no command";
        return false;
    }
    // The command is recorded before it is validated, so on failure it still appears in the error
    // message.
    arguments.command = words[0];
    const char* const commands[] = {"list",      "info",     "capture", "options",
                                    "configure", "reorient", "replay",  "store"};
    if (std::find(std::begin(commands), std::end(commands), arguments.command) ==
        std::end(commands)) {
        error = "unknown command " + arguments.command;
        return false;
    }
    for (std::size_t index = 1; index < words.size(); ++index) {
        const std::string& word = words[index];
        // --whole-mouth takes no value and sets all 32 permanent-tooth bits, replacing any earlier
        // --teeth.
        if (word == "--whole-mouth") {
            arguments.permanentTeeth = 0xFFFFFFFFu;
            continue;
        }
        // For store, any word not starting with "--" is a file. Option values are consumed in
        // pairs below, so the value after --to never lands here.
        if (arguments.command == "store" && word.rfind("--", 0) != 0) {
            arguments.files.push_back(word);
            continue;
        }
        // Study options are tried only when a value follows; a study option at the end falls
        // through to the error below.
        if (index + 1 < words.size()) {
            if (auto refused = ParseStudyOption(word, words[index + 1], arguments.study)) {
                error = *refused;
                // An engaged but empty result means the value was accepted.
                if (!error.empty())
                    return false;
                ++index;
                continue;
            }
        }
        // An option with no following word, or one that ParseOption refuses, stops parsing with
        // both words quoted, such as "cannot use --count 0".
        if (index + 1 >= words.size() || !ParseOption(word, words[index + 1], arguments)) {
            error = "cannot use " + word + (index + 1 < words.size() ? " " + words[index + 1] : "");
            return false;
        }
        // Skips the value just consumed.
        ++index;
    }
    return true;
}
