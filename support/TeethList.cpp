/*
 * Converts between a comma-separated list of teeth and two bit masks. The permanent mask has bit n
 * for tooth n + 1 (1 to 32), and the primary mask has bit n for letter 'A' + n (A to T). Parsing
 * drops spaces and tabs, splits at commas and checks each item, writing the masks only when the
 * whole list is accepted. Formatting lists the set permanent bits in order, then the letters,
 * joined by ", ".
 */
#include "support/TeethList.h"

#include <cctype>
#include <sstream>

namespace {

std::string WithoutBlanks(const std::string& text) {
    std::string kept;
    for (char c : text)
        if (c != ' ' && c != '\t')
            kept += c;
    return kept;
}

bool AddTooth(const std::string& item, std::uint32_t& permanent, std::uint32_t& primary) {
    // A single letter of either case is a primary tooth: 't' gives 19 and sets bit 19, while 'u'
    // gives 20 and is refused.
    if (item.size() == 1 && std::isalpha(static_cast<unsigned char>(item[0]))) {
        const int letter = std::toupper(static_cast<unsigned char>(item[0])) - 'A';
        if (letter >= 20)
            return false;
        primary |= 1u << letter;
        return true;
    }
    // Empty items (from ",," or a leading comma) and items longer than two characters or
    // containing a non-digit are refused, so stoi only ever sees one or two digits and cannot
    // throw.
    if (item.empty() || item.size() > 2 ||
        item.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int tooth = std::stoi(item);
    if (tooth < 1 || tooth > 32)
        return false;
    // Tooth 32 sets bit 31, the top bit; "0" and "00" give 0 and were refused above.
    permanent |= 1u << (tooth - 1);
    return true;
}

} // namespace

bool ParseTeethList(const std::string& text, std::uint32_t& permanentTeeth,
                    std::uint32_t& primaryTeeth) {
    std::uint32_t permanent = 0, primary = 0;
    const std::string list = WithoutBlanks(text);
    std::stringstream stream(list);
    std::string item;
    // getline yields no item for an empty list, so "" parses to two zero masks.
    while (std::getline(stream, item, ','))
        if (!AddTooth(item, permanent, primary))
            return false;
    // getline produces no final empty item after a trailing comma, so "8," would pass the loop and
    // is refused here instead.
    if (!list.empty() && list.back() == ',')
        return false;
    // Reached only after every item passed, so a refused list leaves the caller's masks untouched.
    permanentTeeth = permanent;
    primaryTeeth = primary;
    return true;
}

// Permanent 0x180 (bits 7 and 8) with primary 0x3 (bits 0 and 1) gives "8, 9, A, B", which
// ParseTeethList turns back into the same masks.
std::string TeethListText(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    std::string text;
    auto add = [&text](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
    for (int tooth = 0; tooth < 32; ++tooth)
        if (permanentTeeth & (1u << tooth))
            add(std::to_string(tooth + 1));
    for (int letter = 0; letter < 20; ++letter)
        if (primaryTeeth & (1u << letter))
            add(std::string(1, static_cast<char>('A' + letter)));
    return text;
}
