/*
 * Checks the patient and study values a user gives against the DICOM value rules they will be
 * written under. Each check returns an empty string when the value can stand, and a message
 * otherwise. The free-text values share one check that refuses control characters, backslashes and
 * malformed UTF-8, and it counts length in characters rather than bytes. The name, date, sex and
 * UID get checks of their own shape. LocalNow supplies today's date for the birth-date check, and
 * IsAscii tells which character set the free-text values need.
 */
#include "tools/host/DicomStudy.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace {

// A backslash separates values in DICOM, so it is refused along with bytes below 0x20 and 0x7F;
// bytes from 0x80 up are left to the UTF-8 check.
bool HasControlOrBackslash(const std::string& value) {
    return std::any_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '\\';
    });
}

// Well-formed UTF-8 (the command line's encoding), for ISO_IR 192.
bool IsUtf8(const std::string& value) {
    std::size_t index = 0;
    while (index < value.size()) {
        const auto lead = static_cast<unsigned char>(value[index]);
        // The lead byte sets the sequence length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx
        // gives 3 and 11110xxx gives 4. A stray continuation byte, or a lead from 0xF8 up, gives 0
        // and fails. Example: 0xC3 0xA9 has 0xC3 >> 5 == 6, so length 2, and 0xA9 >> 6 == 2 marks
        // a continuation byte.
        const std::size_t length = lead < 0x80       ? 1
                                   : lead >> 5 == 6  ? 2
                                   : lead >> 4 == 14 ? 3
                                   : lead >> 3 == 30 ? 4
                                                     : 0;
        // A sequence cut off by the end of the string fails.
        if (length == 0 || index + length > value.size())
            return false;
        for (std::size_t next = 1; next < length; ++next)
            if (static_cast<unsigned char>(value[index + next]) >> 6 != 2)
                return false;
        index += length;
    }
    return true;
}

// Characters, not bytes: the lengths of DICOM values count characters.
std::size_t Characters(const std::string& value) {
    // Counts each byte that is not a continuation byte (10xxxxxx), so the two-byte "é" counts as
    // one. The count is only meaningful for text that passed IsUtf8.
    return static_cast<std::size_t>(std::count_if(value.begin(), value.end(), [](char c) {
        return static_cast<unsigned char>(c) >> 6 != 2;
    }));
}

std::string CheckText(const std::string& value, std::size_t longest, const char* what) {
    // The form check runs first, so the character count below only sees valid UTF-8.
    if (HasControlOrBackslash(value) || !IsUtf8(value))
        return std::string(what) + " may hold no backslash, control character or invalid UTF-8";
    if (Characters(value) > longest)
        return std::string(what) + " is longer than " + std::to_string(longest) + " characters";
    return {};
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1 to 12, which CheckDate ensures before calling. Example: 2000 gives 29 days
    // in February and 1900 gives 28, since a century year is leap only when divisible by 400.
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

std::string CheckPersonName(const std::string& value) {
    // 194 characters is three groups of 64 plus the two '=' separators.
    if (std::string error = CheckText(value, 64 * 3 + 2, "the patient's name"); !error.empty())
        return error;
    // Up to three groups (alphabetic, ideographic, phonetic) of up to five parts.
    std::size_t groups = 1, parts = 1, groupLength = 0;
    // Both groupLength and parts restart after each '=', so each group may hold five parts of 64
    // characters, carets included. Example: "A^B^C^D^E^F" reaches parts 6 and fails.
    for (char c : value) {
        if (c == '=') {
            ++groups;
            parts = 1;
            groupLength = 0;
            continue;
        }
        if (c == '^')
            ++parts;
        if (static_cast<unsigned char>(c) >> 6 != 2)
            ++groupLength;
        if (parts > 5 || groupLength > 64)
            return "the patient's name has more than five parts "
                   "(Family^Given^Middle^Prefix^Suffix) "
                   "or more than 64 characters in a group";
    }
    if (groups > 3)
        return "the patient's name has more than three groups separated by '='";
    return {};
}

std::string CheckPatientId(const std::string& value) {
    return CheckText(value, 64, "the patient ID");
}

std::string CheckDate(const std::string& value) {
    const char* const shape = "the birth date must be a date YYYYMMDD";
    // Exactly eight digits, so the stoi calls below never see signs or spaces.
    if (value.size() != 8 || !std::all_of(value.begin(), value.end(), ::isdigit))
        return shape;
    const int year = std::stoi(value.substr(0, 4));
    const int month = std::stoi(value.substr(4, 2));
    const int day = std::stoi(value.substr(6, 2));
    // Example: 20240229 passes because 2024 is a leap year, while 20230229 fails against 28 days.
    if (year < 1800 || month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return std::string(shape) + " that exists";
    // Both strings are eight fixed-width digits, so string order is date order; today's date
    // itself passes.
    if (value > LocalNow("%Y%m%d"))
        return "the birth date lies in the future";
    return {};
}

std::string CheckSex(const std::string& value) {
    return value == "M" || value == "F" || value == "O" ? "" : "the sex must be M, F or O";
}

std::string CheckAccession(const std::string& value) {
    return CheckText(value, 16, "the accession number");
}

std::string CheckUid(const std::string& value) {
    const char* const shape =
        "the study UID must be at most 64 digits and dots, with no empty or zero-led part";
    // Refusing a leading or trailing dot here also keeps value[index + 1] inside the string in the
    // dot branch below.
    if (value.empty() || value.size() > 64 || value.front() == '.' || value.back() == '.')
        return shape;
    for (std::size_t index = 0; index < value.size(); ++index) {
        const char c = value[index];
        if (c == '.') {
            if (value[index + 1] == '.')
                return shape;
            continue;
        }
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return shape;
        // A zero is refused only when it starts a part and more digits follow: "1.0.3" passes and
        // "1.03" fails.
        const bool partStart = index == 0 || value[index - 1] == '.';
        const bool partGoesOn = index + 1 < value.size() && value[index + 1] != '.';
        if (c == '0' && partStart && partGoesOn)
            return shape;
    }
    return {};
}

std::string LocalNow(const char* format) {
    // Zero-filled so the result is terminated; 16 bytes holds the eight-character date and the
    // six-character time.
    char text[16] = {};
    const std::time_t now = std::time(nullptr);
    std::strftime(text, sizeof text, format, std::localtime(&now));
    return text;
}

bool IsAscii(const DicomStudy& study) {
    // Only these three fields can hold bytes from 0x80 up, because the date, sex and UID checks
    // admit ASCII characters only.
    for (const std::string* text : {&study.patientName, &study.patientId, &study.accession})
        if (std::any_of(text->begin(), text->end(),
                        [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            return false;
    return true;
}
