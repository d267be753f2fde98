#pragma once

#include <cstddef>
#include <cstdint>

// out[x] = table[in[x] - offset] for count samples; out may be in (in place).
// Eight samples a turn: the loop of one sample a turn took 0.54 to 1.8 ms for
// the same frame on one processor, depending only on where it fell in the code.
template <typename Sample>
inline void LookUpSamples(const std::uint16_t* in, Sample* out, std::size_t count,
                          const Sample* table, std::uint32_t offset = 0) {
#pragma GCC unroll 8
    for (std::size_t x = 0; x < count; ++x)
        out[x] = table[in[x] - offset];
}
