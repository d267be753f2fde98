/*
 * Whole-frame enhancement operations on 16-bit images, each returning a new image, or null when
 * the input is not valid, the result frame cannot be made or the row work fails. Most of them
 * check the input, make the result with NewResult, clear the abort state and then write the result
 * row by row through ForEachRowInChunks in chunks of 64 rows. Each row is written either by a row
 * function or by looking every sample up in a SampleTable. AutoLevel and NormalizeImage scan the
 * whole image before they map it. The sharpen and Laplace operations build a FilterKernel and
 * convolve with it.
 */
#include "image/Enhancement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "image/Convolution.h"
#include "image/PointwiseSteps.h"
#include "image/RecordValues.h"
#include "image/ResultImage.h"
#include "image/RowBands.h"
#include "image/SampleLookUp.h"

namespace {

// Writes each picture row of the result with mapRow(image row, result row, width)
// over the rows on every core, with progress (first + rows done) / divisor (rows
// done / height by default).
template <typename MapRow>
bool MapRows(const CKIPImage16Bit& image, CKIPImage16Bit& result, ProgressCallback progress,
             MapRow mapRow, std::uint32_t first = 0, std::uint32_t divisor = 0) {
    const std::size_t width = image.GetWidth();
    return ForEachRowInChunks(
        image.GetHeight(), 64, progress,
        [&] { return [&](std::uint32_t y) { mapRow(image.GetRow(y), result.GetRow(y), width); }; },
        first, divisor);
}

// Writes table[v] for every picture sample over the rows, with progress
// (first + rows done) / divisor (rows done / height by default).
bool LookUpRows(const CKIPImage16Bit& image, CKIPImage16Bit& result, const SampleTable& table,
                ProgressCallback progress, std::uint32_t first = 0, std::uint32_t divisor = 0) {
    // The row lambda captures this raw pointer by value, so the table has to outlive the whole
    // pass; every caller here holds it until LookUpRows returns.
    const std::uint16_t* lookUp = table.data();
    return MapRows(
        image, result, progress,
        [=](const std::uint16_t* in, std::uint16_t* out, std::size_t width) {
            LookUpSamples(in, out, width, lookUp);
        },
        first, divisor);
}

// A result made by looking every sample up in the table.
std::unique_ptr<CKIPImage16Bit> MapSamples(const CKIPImage16Bit* image, const SampleTable& table,
                                           ProgressCallback progress) {
    auto result = NewResult(*image);
    if (!result)
        return nullptr;
    EscapeAbort::ClearAbort();
    return LookUpRows(*image, *result, table, progress) ? std::move(result) : nullptr;
}

// The second pass of a two-pass operation: every sample through the table,
// progress (height + y) / (2 x height). Null on abort.
std::unique_ptr<CKIPImage16Bit> LookUpSecondPass(const CKIPImage16Bit& image,
                                                 std::unique_ptr<CKIPImage16Bit> result,
                                                 const SampleTable& table,
                                                 ProgressCallback progress) {
    // Rows already counted by FindLevels fill the first half of the progress: with a height of
    // 1000, row 250 of this pass reports (1000 + 250) / 2000, which is 62.5 %.
    const std::uint32_t height = image.GetHeight();
    return LookUpRows(image, *result, table, progress, height, 2 * height) ? std::move(result)
                                                                           : nullptr;
}

// The levels of AutoLevel from the image's histogram, samples above its
// maximum counted as it; progress rows done / (2 x height). False on abort.
bool FindLevels(const CKIPImage16Bit& image, double low, double high, ProgressCallback progress,
                LevelRange& levels) {
    // The counts cover every sample value, while the histogram keeps only 0 to maxValue and folds
    // the rest into the top bin, so with maxValue 4095 a sample of 5000 counts as 4095.
    std::vector<std::uint32_t> counts;
    if (!CountEveryValue(image, progress, counts))
        return false;
    const std::uint32_t maxValue = image.GetMaxValue();
    std::vector<std::uint32_t> histogram(counts.begin(), counts.begin() + maxValue + 1);
    for (std::size_t v = std::size_t{maxValue} + 1; v < kSampleValues; ++v)
        histogram[maxValue] += counts[v];
    // Freed here, before LevelsOf runs and before AutoLevel allocates its result frame.
    counts = {};
    levels = LevelsOf(histogram, maxValue, low, high);
    return true;
}

bool Valid(const CKIPImage16Bit* image) {
    return image != nullptr && image->IsValid();
}

// trunc(resolution x factor + 0.5), false when that does not fit the 32 bits.
bool Calibrated(std::uint32_t resolution, double factor, std::uint32_t& calibrated) {
    // Rounds half up: resolution 301 and factor 1.5 give 451.5 + 0.5, which truncates to 452.
    double value = std::trunc(resolution * factor + 0.5);
    // Written as a negated <= so that a NaN product is refused as well as one that is too large.
    if (!(value <= std::numeric_limits<std::uint32_t>::max()))
        return false;
    calibrated = static_cast<std::uint32_t>(value);
    return true;
}

} // namespace

std::unique_ptr<CKIPImage16Bit> InvertImage(const CKIPImage16Bit* image,
                                            ProgressCallback progress) {
    if (!Valid(image))
        return nullptr;
    auto result = NewResult(*image);
    if (!result)
        return nullptr;
    const auto mask = static_cast<std::uint16_t>(image->GetMaxValue());
    EscapeAbort::ClearAbort();
    bool done = MapRows(*image, *result, progress,
                        [=](const std::uint16_t* in, std::uint16_t* out, std::size_t width) {
                            InvertRow(in, out, width, mask);
                        });
    return done ? std::move(result) : nullptr;
}

std::unique_ptr<CKIPImage16Bit> GammaCorrect(const CKIPImage16Bit* image, double gamma,
                                             ProgressCallback progress) {
    if (!Valid(image))
        return nullptr;
    // When ChangesSamples finds that the gamma leaves the samples alone, a plain copy is returned
    // and no table is built.
    if (!ChangesSamples(gamma))
        return image->Clone();
    // The table from GammaTable lives until the end of this statement, which covers the whole row
    // pass of MapSamples.
    return MapSamples(image, *GammaTable(gamma, image->GetMaxValue()), progress);
}

std::unique_ptr<CKIPImage16Bit> AutoLevel(const CKIPImage16Bit* image, double low, double high,
                                          ProgressCallback progress) {
    if (!Valid(image))
        return nullptr;
    // Cleared once before the counting pass, so the count and the lookup pass share one abort
    // state; an abort in either pass gives null.
    EscapeAbort::ClearAbort();
    LevelRange levels;
    if (!FindLevels(*image, low, high, progress, levels))
        return nullptr;
    // Made after the count, so the histograms never coexist with two frames.
    auto result = NewResult(*image);
    if (!result)
        return nullptr;
    // When the levels do not stretch, the result is a sample-for-sample copy of the source and no
    // lookup pass runs.
    if (!levels.Stretches()) { // nothing to stretch: the copy
        std::copy_n(image->GetPixels(), image->SampleCount(), result->GetPixels());
        return result;
    }
    return LookUpSecondPass(*image, std::move(result), LevelsTable(levels, image->GetMaxValue()),
                            progress);
}

bool HasAnteriorTeeth(std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    const std::uint32_t permanent = 0x00001FF8u | 0x1FF80000u; // teeth 4-13 and 20-29
    const std::uint32_t primary = 0x00000078u | 0x0001E000u;   // D-G and N-Q
    return (permanentTeeth & permanent) != 0 || (primaryTeeth & primary) != 0;
}

std::unique_ptr<CKIPImage16Bit> AdjustBrightnessContrast(const CKIPImage16Bit* image,
                                                         std::int32_t brightness,
                                                         std::int32_t contrast,
                                                         ProgressCallback progress) {
    if (!Valid(image))
        return nullptr;
    // The plan is made from the image before the result frame is allocated, and every row then
    // goes through BrightnessContrastRow with that plan.
    const BrightnessContrast change = PlanBrightnessContrast(*image, brightness, contrast);
    auto result = NewResult(*image);
    if (!result)
        return nullptr;
    EscapeAbort::ClearAbort();
    const std::size_t width = image->GetWidth();
    bool done = ForEachRowInChunks(image->GetHeight(), 64, progress, [&] {
        return [&](std::uint32_t y) {
            BrightnessContrastRow(image->GetRow(y), result->GetRow(y), width, change);
        };
    });
    return done ? std::move(result) : nullptr;
}

void MakeSharpenKernel(FilterKernel& kernel, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t percent) {
    kernel.SetKernelSize(cols, rows);
    double f = percent / 100.0;
    kernel.FillKernelInverseDistance(-1 - f);
    // Zeroed first, so that KernelSum adds up only the off-centre cells.
    kernel.SetKernelCentre(0);
    double offCentre = kernel.KernelSum();
    // With f = percent / 100, the centre becomes 2^(1 - f) times the negated off-centre sum. At 0
    // % it is twice that sum, at 100 % exactly that sum, so the kernel sums to 0, and at 200 %
    // half of it.
    kernel.SetKernelCentre((2 / std::pow(2.0, f)) * (-offCentre));
    kernel.scale = kernel.ReciprocalOfSum(); // 0 at 100 %
}

std::unique_ptr<CKIPImage16Bit> SharpenImage(const CKIPImage16Bit* image, std::uint32_t cols,
                                             std::uint32_t rows, std::uint32_t percent,
                                             ProgressCallback progress) {
    if (!MaskFits(cols, rows, image))
        return nullptr;
    FilterKernel kernel;
    MakeSharpenKernel(kernel, cols, rows, percent);
    return Convolve(image, kernel, progress);
}

void MakeLaplaceKernel(FilterKernel& kernel, std::uint32_t cols, std::uint32_t rows,
                       std::uint32_t strength) {
    kernel.SetKernelSize(cols, rows);
    kernel.scale = 1;
    double n = static_cast<double>(kernel.Rows()) * kernel.Cols();
    // Example: a 3 x 3 mask at strength 4 gives n = 9 and w = -4 / 8 = -0.5; strength 0 uses -1
    // instead.
    double w = strength == 0 ? -1.0 : -(strength / (n - 1));
    kernel.FillKernelInverseDistance(w);
    kernel.SetKernelCentre(0);
    // The centre takes minus the off-centre sum, so the kernel sums to 0 while scale stays 1.
    kernel.SetKernelCentre(-kernel.KernelSum());
}

std::unique_ptr<CKIPImage16Bit> LaplaceEnhance(const CKIPImage16Bit* image, std::uint32_t cols,
                                               std::uint32_t rows, std::uint32_t strength,
                                               ProgressCallback progress) {
    if (!MaskFits(cols, rows, image))
        return nullptr;
    FilterKernel kernel;
    MakeLaplaceKernel(kernel, cols, rows, strength);
    return ConvolveRows(image, kernel, progress, true);
}

std::unique_ptr<CKIPImage16Bit> SharpenImage(const CKIPImage16Bit* image, std::int32_t cols,
                                             std::int32_t rows, std::int32_t percent,
                                             ProgressCallback progress) {
    return WithRecordValues(cols, rows, percent, [&](auto c, auto r, auto p) {
        return SharpenImage(image, c, r, p, progress);
    });
}

std::unique_ptr<CKIPImage16Bit> LaplaceEnhance(const CKIPImage16Bit* image, std::int32_t cols,
                                               std::int32_t rows, std::int32_t strength,
                                               ProgressCallback progress) {
    return WithRecordValues(cols, rows, strength, [&](auto c, auto r, auto s) {
        return LaplaceEnhance(image, c, r, s, progress);
    });
}

std::unique_ptr<CKIPImage16Bit> NormalizeImage(const CKIPImage16Bit* image,
                                               ProgressCallback progress) {
    if (!Valid(image))
        return nullptr;
    auto result = NewResult(*image);
    if (!result)
        return nullptr;
    const std::uint32_t maxValue = image->GetMaxValue();
    const std::uint32_t width = image->GetWidth();
    const std::uint32_t height = image->GetHeight();
    // One slot per row for its smallest and largest sample, so each scan call writes only its own
    // row's slots.
    std::vector<std::uint16_t> rowSmallest(height), rowLargest(height);
    Stretch stretch{};
    bool flat = false; // a flat picture becomes 0
    auto scan = [&](std::uint32_t y) {
        SampleRange(image->GetRow(y), width, rowSmallest[y], rowLargest[y]);
    };
    auto plan = [&] {
        // The smallest sample is capped at maxValue. Example: row minima 100 and 50 with maxima
        // 900 and 800 give smallest 50, largest 900 and a span of 850. When largest is not above
        // smallest, PlanStretch gets a span of 1 and map fills every row with 0.
        std::uint32_t smallest = std::min<std::uint32_t>(
            maxValue, *std::min_element(rowSmallest.begin(), rowSmallest.end()));
        std::uint32_t largest = *std::max_element(rowLargest.begin(), rowLargest.end());
        flat = largest <= smallest;
        stretch = PlanStretch(smallest, flat ? 1 : largest - smallest, maxValue);
    };
    auto map = [&](std::uint32_t y) {
        if (flat)
            std::fill_n(result->GetRow(y), width, 0);
        else
            StretchRow(image->GetRow(y), result->GetRow(y), width, stretch);
    };
    EscapeAbort::ClearAbort();
    // The scan, plan and map functions go to ForEachRowInTwoPasses in that order; a false return
    // gives null.
    if (!ForEachRowInTwoPasses(height, 64, progress, scan, plan, map))
        return nullptr;
    return result;
}

void ApplyCalibration(CKIPImage16Bit* image, double factor) {
    if (image == nullptr || !(factor > 0) || !std::isfinite(factor))
        return; // also not a number
    std::uint32_t x = 0, y = 0;
    // Both resolutions must convert, or the image keeps its old ones; a factor of 1.5 turns 300
    // into 450.
    if (Calibrated(image->GetResolutionX(), factor, x) &&
        Calibrated(image->GetResolutionY(), factor, y))
        image->SetResolution(x, y);
}
