#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/EscapeAbort.h"
#include "image/Image16.h"
#include "image/RowBands.h"

// The per-sample pieces of the pointwise steps, shared by the steps one at a
// time and by their composition into one table.

// A table with an entry for every 16-bit sample, so looking up needs no bounds
// check; samples above the significant bits are looked up as the maximum.
using SampleTable = std::vector<std::uint16_t>;
constexpr std::size_t kSampleValues = 0x10000;

// The formula is evaluated for every value up to maxValue, in chunks over the cores.
template <typename Formula> SampleTable TableOf(std::uint32_t maxValue, Formula formula) {
    SampleTable table(kSampleValues);
    maxValue = std::min<std::uint32_t>(maxValue, kSampleValues - 1);
    constexpr std::uint32_t kChunk = 1024;
    std::uint32_t chunks = maxValue / kChunk + 1;
    ParallelFor(chunks, 8, [&](std::uint32_t chunk) {
        std::uint32_t begin = chunk * kChunk;
        std::uint32_t end = std::min<std::uint32_t>(maxValue, begin + kChunk - 1);
        for (std::uint32_t v = begin; v <= end; ++v)
            table[v] = formula(v);
    });
    std::fill(table.begin() + maxValue + 1, table.end(), table[maxValue]);
    return table;
}

// Whether a gamma changes samples: not 1, positive and finite.
bool ChangesSamples(double gamma);
// The table of a gamma that ChangesSamples, for samples up to maxValue.
std::shared_ptr<const SampleTable> GammaTable(double gamma, std::uint32_t maxValue);

// How many picture samples have each 16-bit value, counted on every core;
// progress rows done / (2 x height). False on abort.
bool CountEveryValue(const CKIPImage16Bit& image, ProgressCallback progress,
                     std::vector<std::uint32_t>& counts);

struct LevelRange {
    std::uint32_t lo = 0; // the samples below it are the low share; 0: none
    std::uint32_t hi = 0; // the samples above it are the high share; 0: none
    bool Stretches() const { return hi != 0 && lo < hi; }
};
// The levels that cut the low and the high share of the samples between 0 and
// maxValue off, from a histogram of maxValue + 1 entries.
LevelRange LevelsOf(const std::vector<std::uint32_t>& histogram, std::uint32_t maxValue, double low,
                    double high);
// The stretch of a range that Stretches over 0 ... maxValue.
SampleTable LevelsTable(const LevelRange& levels, std::uint32_t maxValue);

struct BrightnessContrast {
    std::uint32_t top; // samples above it count as it
    double maxValue;
    double mid;
    double gain;
    double offset;
};
BrightnessContrast PlanBrightnessContrast(const CKIPImage16Bit& image, std::int32_t brightness,
                                          std::int32_t contrast);
void BrightnessContrastRow(const std::uint16_t* __restrict__ in, std::uint16_t* __restrict__ out,
                           std::size_t width, BrightnessContrast change);

// ~v & mask for every sample of a row.
void InvertRow(const std::uint16_t* __restrict__ in, std::uint16_t* __restrict__ out,
               std::size_t width, std::uint16_t mask);

// The smallest and largest sample of a row.
void SampleRange(const std::uint16_t* __restrict__ in, std::size_t width, std::uint16_t& smallest,
                 std::uint16_t& largest);

struct Stretch {
    std::uint32_t smallest; // no sample is below it
    double span;
    double maxValue;
    bool viaReciprocal;
};
// trunc((v - smallest) / span x maxValue) for samples from smallest up.
Stretch PlanStretch(std::uint32_t smallest, std::uint32_t span, std::uint32_t maxValue);
void StretchRow(const std::uint16_t* in, std::uint16_t* out, std::size_t width,
                const Stretch& stretch);
