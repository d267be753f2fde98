#pragma once

#include <cstdint>
#include <string>

// Teeth as people type them: permanent tooth numbers 1 to 32 and primary
// tooth letters A to T, separated by commas ("8, 9, A, B"); bit n of the
// masks is tooth n + 1 and letter 'A' + n, as the host's exports take them.
// False, with the masks untouched, for anything else; "" is no teeth.
bool ParseTeethList(const std::string& text, std::uint32_t& permanentTeeth,
                    std::uint32_t& primaryTeeth);
// "8, 9, A, B".
std::string TeethListText(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth);
