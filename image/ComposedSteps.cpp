/*
 * Applies a chain of sample adjustments to a 16-bit image as one look-up table, and separately
 * normalises a 16-bit image to 8 bits. AdjustInPlace counts every sample value once. It then folds
 * inversion, family gamma, levels, brightness and contrast, and gamma into one table over all
 * sample values, and maps every row through it in parallel. NormalizeTo8Bit scans each row's range
 * in a first pass and builds a table from the overall smallest to the largest sample. A second
 * pass then maps the rows into the new 8-bit image.
 */
#include "image/ComposedSteps.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "image/PackedDib.h"
#include "image/PointwiseSteps.h"
#include "image/RowBands.h"
#include "image/SampleLookUp.h"

namespace {

// Every entry of the composition so far through the next step's table.
void Through(SampleTable& composed, const SampleTable& step) {
    for (std::uint16_t& value : composed)
        value = step[value];
}

// The histogram of the samples after the composition so far, from the counts
// of the samples before it; samples above maxValue count as it.
std::vector<std::uint32_t> HistogramAfter(const std::vector<std::uint32_t>& counts,
                                          const SampleTable& composed, std::uint32_t maxValue) {
    std::vector<std::uint32_t> histogram(std::size_t{maxValue} + 1, 0);
    for (std::size_t v = 0; v < kSampleValues; ++v)
        histogram[std::min<std::uint32_t>(composed[v], maxValue)] += counts[v];
    return histogram;
}

// Not polling for Escape: a pass stopped half-way would leave the picture half
// adjusted.
void LookUpInPlace(CKIPImage16Bit& image, const SampleTable& table) {
    const std::size_t width = image.GetWidth();
    const std::uint16_t* lookUp = table.data();
    // Each row is read and written in place and touches no other row, so rows can run in any
    // order.
    ParallelFor(image.GetHeight(), 64, [&](std::uint32_t y) {
        std::uint16_t* row = image.GetRow(y);
        LookUpSamples(row, row, width, lookUp);
    });
}

SampleTable ComposeAdjustments(const std::vector<std::uint32_t>& counts,
                               const CKIPImage16Bit& image, const LeadingAdjustments& adjustments) {
    const std::uint32_t maxValue = image.GetMaxValue();
    SampleTable composed(kSampleValues);
    for (std::uint32_t v = 0; v < kSampleValues; ++v)
        composed[v] = static_cast<std::uint16_t>(~v & maxValue);
    if (ChangesSamples(adjustments.familyGamma))
        Through(composed, *GammaTable(adjustments.familyGamma, maxValue));
    // Levels are chosen from the histogram after inversion and family gamma, so they fit the
    // picture as it looks at that step, not the raw counts.
    const LevelRange levels = LevelsOf(HistogramAfter(counts, composed, maxValue), maxValue,
                                       adjustments.levelsLow, adjustments.levelsHigh);
    if (levels.Stretches())
        Through(composed, LevelsTable(levels, maxValue));
    SampleTable adjusted(kSampleValues);
    // Brightness and contrast run over the table as if it were a row of kSampleValues samples.
    // Because they write into a separate table, later steps fold into adjusted.
    BrightnessContrastRow(
        composed.data(), adjusted.data(), kSampleValues,
        PlanBrightnessContrast(image, adjustments.brightness, adjustments.contrast));
    if (ChangesSamples(adjustments.gamma))
        Through(adjusted, *GammaTable(adjustments.gamma, maxValue));
    return adjusted;
}

// The 8-bit value of each sample from smallest to largest once normalised.
std::vector<std::uint8_t> NormalisedEightBits(std::uint32_t smallest, std::uint32_t largest,
                                              std::uint32_t maxValue) {
    if (largest <= smallest) // a flat picture becomes 0
        return std::vector<std::uint8_t>(std::size_t{largest} - smallest + 1, 0);
    std::vector<std::uint16_t> samples(std::size_t{largest} - smallest + 1);
    // The samples run consecutively from smallest. For example, 200 to 3000 gives 2801 entries.
    std::iota(samples.begin(), samples.end(), static_cast<std::uint16_t>(smallest));
    std::vector<std::uint16_t> normalised(samples.size());
    StretchRow(samples.data(), normalised.data(), samples.size(),
               PlanStretch(smallest, largest - smallest, maxValue));
    // The stretch never decreases, so the largest sample sets the significant bits.
    const std::vector<std::uint8_t> eight = EightBitTable(BitsOf(normalised.back()));
    std::vector<std::uint8_t> table(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        table[i] = eight[normalised[i]];
    return table;
}

} // namespace

bool AdjustInPlace(CKIPImage16Bit& image, const LeadingAdjustments& adjustments) {
    if (!image.IsValid())
        return false;
    EscapeAbort::ClearAbort();
    std::vector<std::uint32_t> counts;
    // A failed count returns false with the image unchanged.
    if (!CountEveryValue(image, nullptr, counts))
        return false;
    const SampleTable composed = ComposeAdjustments(counts, image, adjustments);
    // The counts are freed before the full-image pass, since the table no longer needs them.
    counts = {};
    LookUpInPlace(image, composed);
    return true;
}

std::unique_ptr<CKIPImage> NormalizeTo8Bit(const CKIPImage16Bit& image) {
    if (!image.IsValid())
        return nullptr;
    auto result = NewEightBitImage(image);
    if (!result)
        return nullptr;
    const std::uint32_t width = image.GetWidth(), height = image.GetHeight();
    // Per-row minima and maxima let the scan pass handle each row on its own. The plan step then
    // reduces them.
    std::vector<std::uint16_t> rowSmallest(height), rowLargest(height);
    std::uint32_t smallest = 0;
    std::vector<std::uint8_t> table;
    auto scan = [&](std::uint32_t y) {
        SampleRange(image.GetRow(y), width, rowSmallest[y], rowLargest[y]);
    };
    auto plan = [&] {
        // The smallest sample is capped at maxValue, so the table's range starts within the
        // image's values.
        smallest = std::min<std::uint32_t>(
            image.GetMaxValue(), *std::min_element(rowSmallest.begin(), rowSmallest.end()));
        const std::uint32_t largest = *std::max_element(rowLargest.begin(), rowLargest.end());
        // Taking the max keeps largest at or above the capped smallest, so the table is never
        // empty.
        table = NormalisedEightBits(smallest, std::max(smallest, largest), image.GetMaxValue());
    };
    auto map = [&](std::uint32_t y) {
        LookUpSamples(image.GetRow(y), result->GetStoredRow(y), width, table.data(), smallest);
    };
    EscapeAbort::ClearAbort();
    // If the two-pass run fails, the half-filled 8-bit image is discarded and null is returned.
    if (!ForEachRowInTwoPasses(height, 64, nullptr, scan, plan, map))
        return nullptr;
    return result;
}
