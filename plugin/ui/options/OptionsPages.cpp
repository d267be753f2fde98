/*
 * Converts between the sensor options record and the values each options page shows. The Open
 * functions read a page from the record, the Defaults functions give what the Defaults button puts
 * there, and the Apply functions check the values and write them back. Processing and adjustment
 * pages use the same code for every PageFamily, reaching each family's fields through the offsets
 * OffsetsOfFamily returns. Apply functions that parse text check every field before writing any,
 * so false leaves the record as it was; ApplyDetection cannot fail and replaces out-of-range
 * numbers instead. OpenProcessing writes its repairs into the record.
 */
#include "plugin/ui/options/OptionsPages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "plugin/GroupOffsets.h"
#include "plugin/ui/options/MaskSize.h"
#include "support/TextFormat.h"

namespace ui {

namespace {

using O = SensorOptions::Offset;

const GroupOffsets& Offsets(PageFamily family) {
    // The enum's values 0, 1 and 2 serve as the family index.
    return OffsetsOfFamily(static_cast<std::int32_t>(family));
}

bool IsOn(const SensorOptions& options, O offset) {
    // Any nonzero value counts as on; SetFlag writes only 1 or 0.
    return options.Int(offset) != 0;
}

void SetFlag(SensorOptions& options, O offset, bool on) {
    options.SetInt(offset, on ? 1 : 0);
}

// An empty mask becomes 3 x 3.
void RepairMask(SensorOptions& options, O columns, O rows) {
    // Only the column count decides: columns 0 with rows 5 becomes 3 x 3, while columns 5 with
    // rows 0 is left as it is.
    if (options.Int(columns) == 0) {
        options.SetInt(columns, 3);
        options.SetInt(rows, 3);
    }
}

void RepairFactor(SensorOptions& options, O factor, std::int32_t value) {
    if (options.Int(factor) == 0)
        options.SetInt(factor, value);
}

MaskOperation ReadMask(const SensorOptions& options, O columns, O rows, O factor) {
    // The size text comes from FormatMaskSize, and WriteMask reads it back with ParseMaskSize.
    return {FormatMaskSize({options.Int(columns), options.Int(rows)}), options.Int(factor)};
}

void WriteMask(const MaskOperation& mask, SensorOptions& options, O columns, O rows, O factor) {
    // ApplyProcessing has already checked this parse with IsUsableMaskSize before any WriteMask
    // runs.
    const MaskSize size = ParseMaskSize(mask.size);
    options.SetInt(columns, size.columns);
    options.SetInt(rows, size.rows);
    options.SetInt(factor, mask.factor);
}

MaskOperation Mask(std::int32_t side, std::int32_t factor) {
    return {FormatMaskSize({side, side}), factor};
}

AdjustmentGroup ReadAdjustment(const SensorOptions& options, O brightness, O contrast, O gamma) {
    // Slider and text come from the one stored gamma, so they agree on opening: gamma 1.2 gives
    // slider 120.
    const double value = options.Double(gamma);
    return {options.Int(brightness), options.Int(contrast), GammaSliderPosition(value),
            GammaText(value)};
}

void WriteAdjustment(const AdjustmentGroup& group, double gammaValue, SensorOptions& options,
                     O brightness, O contrast, O gamma) {
    // Clamped to -100..100, so 150 is stored as 100. The slider position is not written: gamma
    // comes from the parsed text, and a negative one is stored as 0.
    options.SetInt(brightness, std::clamp(group.brightness, -100, 100));
    options.SetInt(contrast, std::clamp(group.contrast, -100, 100));
    options.SetDouble(gamma, std::max(gammaValue, 0.0));
}

AdjustmentGroup DefaultAdjustment(std::int32_t brightness, std::int32_t contrast) {
    // Every family's default gamma is 0.75, which puts the slider at 75.
    return {brightness, contrast, GammaSliderPosition(0.75), GammaText(0.75)};
}

// The list index of a stored sensitivity, or the fallback when no entry matches.
std::int32_t SensitivityIndex(std::int32_t stored, std::int32_t fallback) {
    // Seven names, so stored 1..7 maps to index 0..6; 0 or 8 gives the fallback.
    const auto entries = static_cast<std::int32_t>(SensitivityNames().size());
    return stored >= 1 && stored <= entries ? stored - 1 : fallback;
}

std::int32_t WithinOr(std::int32_t value, std::int32_t low, std::int32_t high,
                      std::int32_t replacement) {
    // Both bounds are inclusive.
    return value >= low && value <= high ? value : replacement;
}

constexpr std::int32_t kFirstSensitivity = 0;   // the 2000 series' default entry
constexpr std::int32_t kSeventhSensitivity = 6; // the ToviRay series' default entry

} // namespace

// Any nonzero saveRawDump shows as on.
GeneralValues OpenGeneral(const SensorOptions& options, int saveRawDump, std::string hardware) {
    return {IsOn(options, O::PauseBetweenGroupCaptures),
            IsOn(options, O::AutoOrient),
            IsOn(options, O::ExtendedFlush2000),
            IsOn(options, O::EnableLogging),
            saveRawDump != 0,
            std::move(hardware)};
}

// The hardware text is for display only and is never written back.
void ApplyGeneral(const GeneralValues& values, SensorOptions& options, int& saveRawDump) {
    SetFlag(options, O::PauseBetweenGroupCaptures, values.pauseBetweenGroupCaptures);
    SetFlag(options, O::AutoOrient, values.autoOrient);
    SetFlag(options, O::ExtendedFlush2000, values.extendedFlushTimes);
    SetFlag(options, O::EnableLogging, values.logging);
    saveRawDump = values.rawDump ? 1 : 0;
}

ProcessingValues OpenProcessing(SensorOptions& options, PageFamily family) {
    const GroupOffsets& at = Offsets(family);
    // The repairs are written to the record before anything is read, so they stay even if the
    // sheet is cancelled. On families that have a reserved mask it is repaired too, though no
    // control shows it.
    RepairMask(options, at.smoothingCols, at.smoothingRows);
    if (at.hasReservedMask)
        RepairMask(options, at.reservedCols, at.reservedRows);
    RepairMask(options, at.sharpeningCols, at.sharpeningRows);
    RepairMask(options, at.laplaceCols, at.laplaceRows);
    // Only the sharpening and Laplace factors are repaired; a zero smoothing factor is read as 0.
    RepairFactor(options, at.sharpeningFactor, 50);
    RepairFactor(options, at.laplaceFactor, 3);
    ProcessingValues values;
    values.median = IsOn(options, at.medianOn);
    // Kind 1 is fast and 2 thorough; any other value leaves both false.
    values.fastMedian = options.Int(at.medianKind) == 1;
    values.thoroughMedian = options.Int(at.medianKind) == 2;
    values.smoothing = IsOn(options, at.smoothingOn);
    values.sharpening = IsOn(options, at.sharpeningOn);
    values.laplace = IsOn(options, at.laplaceOn);
    values.smoothingMask =
        ReadMask(options, at.smoothingCols, at.smoothingRows, at.smoothingFactor);
    values.sharpeningMask =
        ReadMask(options, at.sharpeningCols, at.sharpeningRows, at.sharpeningFactor);
    values.laplaceMask = ReadMask(options, at.laplaceCols, at.laplaceRows, at.laplaceFactor);
    return values;
}

ProcessingValues ProcessingDefaults(PageFamily family) {
    // Every family starts with median on and 3 x 3 masks. PageFamily::ToviRay also turns on the
    // thorough median and sharpening, with a 21 x 21 mask and factor 5.
    ProcessingValues values;
    values.median = true;
    values.smoothingMask = Mask(3, 50);
    values.sharpeningMask = Mask(3, 50);
    values.laplaceMask = Mask(3, 3);
    if (family == PageFamily::ToviRay) {
        values.thoroughMedian = true;
        values.sharpening = true;
        values.sharpeningMask = Mask(21, 5);
    }
    return values;
}

bool ApplyProcessing(const ProcessingValues& values, SensorOptions& options, PageFamily family) {
    // Every mask is checked before the first write, so false leaves the record untouched.
    for (const MaskOperation* mask :
         {&values.smoothingMask, &values.sharpeningMask, &values.laplaceMask})
        if (!IsUsableMaskSize(ParseMaskSize(mask->size)))
            return false;
    const GroupOffsets& at = Offsets(family);
    SetFlag(options, at.medianOn, values.median);
    // fastMedian wins when both are set; neither set stores 0.
    options.SetInt(at.medianKind, values.fastMedian ? 1 : values.thoroughMedian ? 2 : 0);
    SetFlag(options, at.smoothingOn, values.smoothing);
    SetFlag(options, at.sharpeningOn, values.sharpening);
    SetFlag(options, at.laplaceOn, values.laplace);
    WriteMask(values.smoothingMask, options, at.smoothingCols, at.smoothingRows,
              at.smoothingFactor);
    WriteMask(values.sharpeningMask, options, at.sharpeningCols, at.sharpeningRows,
              at.sharpeningFactor);
    WriteMask(values.laplaceMask, options, at.laplaceCols, at.laplaceRows, at.laplaceFactor);
    return true;
}

std::int32_t GammaSliderPosition(double gamma) {
    // NaN or infinity puts the slider at 0.
    if (!std::isfinite(gamma))
        return 0;
    // Gamma 0.756 gives 75.6, rounded to 76; 7.0 gives 700, clamped to 500; negatives give 0.
    return static_cast<std::int32_t>(std::lround(std::clamp(gamma * 100.0, 0.0, 500.0)));
}

std::string GammaText(double gamma) {
    return FormatText("%0.2lf", gamma);
}

const std::vector<std::string>& EnhancementLevelNames() {
    // The stored level is an index into these three entries.
    static const std::vector<std::string> names{"None", "Medium", "High"};
    return names;
}

AdjustmentValues OpenAdjustments(const SensorOptions& options, PageFamily family) {
    const GroupOffsets& at = Offsets(family);
    AdjustmentValues values;
    values.posterior =
        ReadAdjustment(options, at.posteriorBrightness, at.posteriorContrast, at.posteriorGamma);
    values.anterior =
        ReadAdjustment(options, at.anteriorBrightness, at.anteriorContrast, at.anteriorGamma);
    const std::int32_t level = options.Int(at.enhancementLevel);
    const auto entries = static_cast<std::int32_t>(EnhancementLevelNames().size());
    // A stored 0..2 selects that entry; 3 or -1 gives -1, which ApplyAdjustments reads as "keep
    // the stored level".
    values.level = level >= 0 && level < entries ? level : -1;
    return values;
}

AdjustmentValues AdjustmentDefaults(PageFamily family) {
    AdjustmentValues values;
    switch (family) {
    case PageFamily::Series2000:
        values.posterior = values.anterior = DefaultAdjustment(-10, 10);
        values.level = 1;
        break;
    case PageFamily::ToviRay:
        values.posterior = values.anterior = DefaultAdjustment(-5, 5);
        values.level = 0;
        break;
    case PageFamily::Series2000Plus:
        values.posterior = values.anterior = DefaultAdjustment(-10, 0);
        values.level = 1;
        break;
    }
    return values;
}

bool ApplyAdjustments(const AdjustmentValues& values, SensorOptions& options, PageFamily family) {
    // Both gammas are parsed before any write, so one bad text leaves both groups unchanged.
    const std::optional<double> posterior = ParseDecimal(values.posterior.gamma);
    const std::optional<double> anterior = ParseDecimal(values.anterior.gamma);
    if (!posterior || !anterior)
        return false;
    const GroupOffsets& at = Offsets(family);
    WriteAdjustment(values.posterior, *posterior, options, at.posteriorBrightness,
                    at.posteriorContrast, at.posteriorGamma);
    WriteAdjustment(values.anterior, *anterior, options, at.anteriorBrightness, at.anteriorContrast,
                    at.anteriorGamma);
    // No selection keeps a level the list does not offer.
    if (values.level >= 0)
        options.SetInt(at.enhancementLevel, values.level);
    return true;
}

CalibrationValues OpenCalibration(const SensorOptions& options) {
    const double factor = options.Double(O::CalibrationFactor);
    // A stored 0 shows as 1.
    return {FormatText("%lf", factor == 0.0 ? 1.0 : factor)};
}

bool ApplyCalibration(const CalibrationValues& values, SensorOptions& options) {
    const std::optional<double> factor = ParseDecimal(values.factor);
    if (!factor)
        return false;
    // Zero or negative factors are stored as 1.0: "-2" stores 1.0, while "1,5" stores 1.5.
    options.SetDouble(O::CalibrationFactor, *factor > 0.0 ? *factor : 1.0);
    return true;
}

// Digits with at most one separator, a point or the comma of the practice's
// locale, an optional sign and blanks around them; read without the C library's
// locale, which the host may have set.
std::optional<double> ParseDecimal(const std::string& text) {
    // Only spaces and tabs are trimmed; text made only of them gives none.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    // The length runs from the first non-blank to the last, inclusive.
    std::string number = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    std::size_t digits = 0, separators = 0;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == ',' || c == '.') {
            // Commas become points because std::from_chars, which ignores the locale, takes only
            // '.': "1,5" becomes "1.5".
            number[i] = '.';
            ++separators;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else if (!(i == 0 && (c == '-' || c == '+'))) {
            return std::nullopt;
        }
    }
    // No digits rejects "-" and "."; more than one separator rejects "1.2.3" and "1,234.5".
    if (digits == 0 || separators > 1)
        return std::nullopt;
    // std::from_chars does not accept a leading '+', so it is skipped; a '-' stays for from_chars
    // to read.
    const char* begin = number.c_str() + (number[0] == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, number.c_str() + number.size(), value);
    // Besides a text that is not used up, this rejects runs of digits too large for a double,
    // which from_chars reports as result_out_of_range.
    if (error != std::errc() || end != number.c_str() + number.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

const std::vector<std::string>& SensitivityNames() {
    static const std::vector<std::string> names{"1 (most sensitive)", "2", "3", "4", "5", "6",
                                                "7 (least sensitive)"};
    return names;
}

DetectionValues OpenDetection(const SensorOptions& options) {
    DetectionValues values;
    // Stored 1..7 gives index 0..6. Anything else selects the first entry for the 2000 list and
    // the seventh for the other.
    values.sensitivity2000 = SensitivityIndex(options.Int(O::Sensitivity2000), kFirstSensitivity);
    values.sensitivityToviRay =
        SensitivityIndex(options.Int(O::SensitivityToviRay), kSeventhSensitivity);
    values.threshold2000 = options.Int(O::Threshold2000);
    values.integrationTime2000 = options.Int(O::IntegrationTime2000);
    values.thresholdToviRay = options.Int(O::ThresholdToviRay);
    values.integrationTimeToviRay = options.Int(O::IntegrationTimeToviRay);
    // The record keeps the inverse of "Return binned image".
    values.returnBinnedImage = options.Int(O::FullResolution) == 0;
    return values;
}

void SetDetectionDefaults(DetectionValues& values) {
    const bool binned = values.returnBinnedImage;
    // The braces follow DetectionValues' field order: 15 and 300 are the 2000 threshold and
    // integration time, 160 and 350 the other family's.
    values = {kFirstSensitivity, kSeventhSensitivity, 15, 300, 160, 350, binned};
}

// Each list index i is checked as the stored value i + 1 and written back plus 1. Index 3 stores
// 4, while -1 (no selection) falls back, storing 1 for the 2000 list and 7 for the other.
void ApplyDetection(const DetectionValues& values, SensorOptions& options) {
    // A list without a selection counts as its default entry.
    options.SetInt(O::Sensitivity2000,
                   SensitivityIndex(values.sensitivity2000 + 1, kFirstSensitivity) + 1);
    options.SetInt(O::SensitivityToviRay,
                   SensitivityIndex(values.sensitivityToviRay + 1, kSeventhSensitivity) + 1);
    // A threshold outside 1..255, such as 0, stores 8 for the 2000 family and 160 for the other;
    // an integration time of 150 stores 300 or 350.
    options.SetInt(O::Threshold2000, WithinOr(values.threshold2000, 1, 255, 8));
    options.SetInt(O::ThresholdToviRay, WithinOr(values.thresholdToviRay, 1, 255, 160));
    options.SetInt(O::IntegrationTime2000, WithinOr(values.integrationTime2000, 200, 1000, 300));
    options.SetInt(O::IntegrationTimeToviRay,
                   WithinOr(values.integrationTimeToviRay, 200, 1000, 350));
    options.SetInt(O::FullResolution, values.returnBinnedImage ? 0 : 1);
}

} // namespace ui
