/*
 * Describes the backend's scan options to SANE and keeps their values: mode, depth and teeth in
 * members, and the rest in the sensor options record_ through the ui Open and Apply helpers.
 * Describe fills descriptors_ once, indexed by option number. Get and Set then dispatch on that
 * number, sending contiguous ranges of options to the processing, adjustment and detection
 * handlers. Each of these handlers opens the current values from record_ and reads or changes one
 * field; on a set, it applies the whole group back. The page family decides whether binning is
 * offered and which family's detection fields are read and written.
 */
#include "sane/ScanSettings.h"

#include <sane/saneopts.h>

#include <cstring>

#include "plugin/ui/options/MaskSize.h"
#include "support/TeethList.h"
#include "support/TextFormat.h"

namespace tovi_sane {

namespace {

// Options that a front end can both set and read.
constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
// Byte size of each string option, terminator included; PutText and TextOf work within it.
constexpr SANE_Int kTextSize = 64;

const SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_GRAY, nullptr};
// A SANE word list starts with its entry count, so this holds two entries, 8 and 16, and Set
// checks for the same two.
const SANE_Word kDepths[] = {2, 8, 16};
// The position is the median kind SetProcessing stores: 0 none, 1 fast, 2 thorough.
const SANE_String_Const kMedians[] = {"None", "Fast", "Thorough", nullptr};
// Each range is min, max and step; InRange checks only the bounds.
const SANE_Range kFactorRange = {0, 100, 1};
const SANE_Range kLevelRange = {-100, 100, 1};
// A step of 0 allows any value between the bounds; this range and the calibration one are in
// SANE_Fixed units.
const SANE_Range kGammaRange = {SANE_FIX(0.0), SANE_FIX(5.0), 0};
const SANE_Range kCalibrationRange = {SANE_FIX(0.01), SANE_FIX(100.0), 0};
const SANE_Range kThresholdRange = {1, 255, 1};
const SANE_Range kIntegrationRange = {200, 1000, 1};

const SANE_String_Const* SensitivityList() {
    // Built once on first use and null-terminated. An entry's position is the sensitivity value
    // that GetDetection and SetDetection keep in the record.
    static const std::vector<SANE_String_Const> list = [] {
        std::vector<SANE_String_Const> names;
        for (const std::string& name : ui::SensitivityNames())
            names.push_back(name.c_str());
        names.push_back(nullptr);
        return names;
    }();
    return list.data();
}

SANE_Option_Descriptor Make(SANE_String_Const name, SANE_String_Const title,
                            SANE_String_Const description, SANE_Value_Type type, SANE_Int size,
                            SANE_Int capabilities) {
    // Value-initialised, so the constraint and any field not set below start at zero.
    SANE_Option_Descriptor descriptor{};
    descriptor.name = name;
    descriptor.title = title;
    descriptor.desc = description;
    descriptor.type = type;
    descriptor.unit = SANE_UNIT_NONE;
    descriptor.size = size;
    descriptor.cap = capabilities;
    descriptor.constraint_type = SANE_CONSTRAINT_NONE;
    return descriptor;
}

// A one-word option that can be set, with a range constraint only when a range is given.
SANE_Option_Descriptor Word(SANE_String_Const name, SANE_String_Const title,
                            SANE_String_Const description, SANE_Value_Type type,
                            const SANE_Range* range) {
    SANE_Option_Descriptor descriptor =
        Make(name, title, description, type, sizeof(SANE_Word), kSettable);
    if (range != nullptr) {
        descriptor.constraint_type = SANE_CONSTRAINT_RANGE;
        descriptor.constraint.range = range;
    }
    return descriptor;
}

SANE_Option_Descriptor List(SANE_String_Const name, SANE_String_Const title,
                            SANE_String_Const description, const SANE_String_Const* entries) {
    SANE_Option_Descriptor descriptor =
        Make(name, title, description, SANE_TYPE_STRING, kTextSize, kSettable);
    descriptor.constraint_type = SANE_CONSTRAINT_STRING_LIST;
    descriptor.constraint.string_list = entries;
    return descriptor;
}

void PutText(void* value, const std::string& text) {
    // At most 63 characters are copied, so a longer text is cut short and the last byte is set to
    // the terminator.
    std::strncpy(static_cast<char*>(value), text.c_str(), kTextSize - 1);
    static_cast<char*>(value)[kTextSize - 1] = '\0';
}

std::string TextOf(const void* value) {
    // strnlen stops at kTextSize, so a buffer without a terminator still yields at most 64
    // characters.
    return std::string(static_cast<const char*>(value),
                       strnlen(static_cast<const char*>(value), kTextSize));
}

SANE_Word& WordAt(void* value) {
    return *static_cast<SANE_Word*>(value);
}

SANE_Word WordOf(const void* value) {
    return *static_cast<const SANE_Word*>(value);
}

bool InRange(SANE_Word value, const SANE_Range& range) {
    return value >= range.min && value <= range.max;
}

SANE_Int Index(const SANE_String_Const* list, const std::string& text) {
    // Exact match against a null-terminated list; returns -1 when the text is absent.
    for (SANE_Int index = 0; list[index] != nullptr; ++index)
        if (text == list[index])
            return index;
    return -1;
}

} // namespace

ScanSettings::ScanSettings(ui::PageFamily family, SANE_Int dpi) : family_(family), dpi_(dpi) {
    ui::OpenProcessing(record_, family_); // its repairs stay in the record
    Describe();
}

void ScanSettings::Describe() {
    auto& d = descriptors_;
    // The option count is read-only: it has soft detect but not soft select.
    d[kNumOptions] = Make(SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS,
                          SANE_TYPE_INT, sizeof(SANE_Word), SANE_CAP_SOFT_DETECT);
    d[kMode] = List(SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE, SANE_DESC_SCAN_MODE, kModes);
    d[kDepth] = Word(SANE_NAME_BIT_DEPTH, SANE_TITLE_BIT_DEPTH, SANE_DESC_BIT_DEPTH, SANE_TYPE_INT,
                     nullptr);
    // Word leaves the depth option with no constraint, so the word list is attached here.
    d[kDepth].constraint_type = SANE_CONSTRAINT_WORD_LIST;
    d[kDepth].constraint.word_list = kDepths;
    // Read-only; Get reports the sensor's resolution, halved when binning is on.
    d[kResolution] = Make(SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION,
                          "The sensor's own resolution; binning halves it.", SANE_TYPE_INT,
                          sizeof(SANE_Word), SANE_CAP_SOFT_DETECT);
    d[kResolution].unit = SANE_UNIT_DPI;
    d[kTeeth] = Make("teeth", "Teeth",
                     "The imaged teeth: permanent 1 to 32 and primary A to T, separated by "
                     "commas. They turn the image and choose its label.",
                     SANE_TYPE_STRING, kTextSize, kSettable);
    d[kMedian] =
        List("median", "Median filter", "No median, the fast 3 x 3 or the thorough one.", kMedians);
    const char* const names[3][3] = {{"smoothing", "smoothing-mask", "smoothing-factor"},
                                     {"sharpening", "sharpening-mask", "sharpening-factor"},
                                     {"laplace", "laplace-mask", "laplace-factor"}};
    const char* const titles[3][3] = {{"Smoothing", "Smoothing mask", "Smoothing factor"},
                                      {"Sharpening", "Sharpening mask", "Sharpening factor"},
                                      {"Laplace", "Laplace mask", "Laplace factor"}};
    for (int filter = 0; filter < 3; ++filter) {
        // Each filter has three neighbouring options: enable, mask and factor. The sharpening
        // filter, for example, starts at kSmoothing + 3.
        const SANE_Int first = kSmoothing + 3 * filter;
        d[first] = Word(names[filter][0], titles[filter][0], "Whether the filter runs.",
                        SANE_TYPE_BOOL, nullptr);
        d[first + 1] = Make(names[filter][1], titles[filter][1],
                            "Columns by rows, such as \"3 x 3\" (1 to 99 each).", SANE_TYPE_STRING,
                            kTextSize, kSettable);
        d[first + 2] = Word(names[filter][2], titles[filter][2],
                            "The filter's strength in percent.", SANE_TYPE_INT, &kFactorRange);
    }
    const char* const groups[2][3] = {
        {"posterior-brightness", "posterior-contrast", "posterior-gamma"},
        {"anterior-brightness", "anterior-contrast", "anterior-gamma"}};
    const char* const groupTitles[2][3] = {
        {"Posterior brightness", "Posterior contrast", "Posterior gamma"},
        {"Anterior brightness", "Anterior contrast", "Anterior gamma"}};
    for (int group = 0; group < 2; ++group) {
        // The posterior options come first and the anterior ones three later; GroupOf relies on
        // that split at kAnteriorBrightness.
        const SANE_Int first = kPosteriorBrightness + 3 * group;
        d[first] = Word(groups[group][0], groupTitles[group][0],
                        "Brightness of images of these teeth.", SANE_TYPE_INT, &kLevelRange);
        d[first + 1] = Word(groups[group][1], groupTitles[group][1],
                            "Contrast of images of these teeth.", SANE_TYPE_INT, &kLevelRange);
        d[first + 2] = Word(groups[group][2], groupTitles[group][2],
                            "Gamma of images of these teeth.", SANE_TYPE_FIXED, &kGammaRange);
    }
    d[kCalibrationFactor] = Word("calibration-factor", "Calibration factor",
                                 "Scales the image's resolution for measurements.", SANE_TYPE_FIXED,
                                 &kCalibrationRange);
    d[kBinned] = Word("binned", "Binned read-out",
                      "Reads 2 x 2 binned: half the resolution, a quarter of the data.",
                      SANE_TYPE_BOOL, nullptr);
    // ToviRay sensors get binning marked inactive, and Set refuses inactive options.
    if (family_ == ui::PageFamily::ToviRay)
        d[kBinned].cap |= SANE_CAP_INACTIVE;
    d[kSensitivity] = List("sensitivity", "Detection sensitivity",
                           "How little x-ray starts an exposure.", SensitivityList());
    d[kThreshold] =
        Word(SANE_NAME_THRESHOLD, SANE_TITLE_THRESHOLD, "The detection threshold of an exposure.",
             SANE_TYPE_INT, &kThresholdRange);
    d[kIntegrationTime] =
        Word("integration-time", "Integration time", "How long the sensor integrates an exposure.",
             SANE_TYPE_INT, &kIntegrationRange);
}

const SANE_Option_Descriptor* ScanSettings::Descriptor(SANE_Int option) const {
    // Option numbers outside 0 to kOptionCount - 1 have no descriptor.
    if (option < 0 || option >= kOptionCount)
        return nullptr;
    return &descriptors_[static_cast<std::size_t>(option)];
}

SANE_Status ScanSettings::Get(SANE_Int option, void* value) const {
    switch (option) {
    case kNumOptions:
        WordAt(value) = kOptionCount;
        return SANE_STATUS_GOOD;
    case kMode:
        PutText(value, SANE_VALUE_SCAN_MODE_GRAY);
        return SANE_STATUS_GOOD;
    case kDepth:
        WordAt(value) = depth_;
        return SANE_STATUS_GOOD;
    case kResolution: {
        ui::DetectionValues detection = ui::OpenDetection(record_);
        // Binning counts only for families other than ToviRay. With binning on, a 600 dpi sensor
        // reports 300, and integer division also reports 601 as 300.
        const bool binned = family_ != ui::PageFamily::ToviRay && detection.returnBinnedImage;
        WordAt(value) = binned ? dpi_ / 2 : dpi_;
        return SANE_STATUS_GOOD;
    }
    case kTeeth:
        PutText(value, teeth_);
        return SANE_STATUS_GOOD;
    default:
        break;
    }
    // These range checks rely on the option numbers running in this order: processing, then
    // adjustments, then detection.
    if (option >= kMedian && option <= kLaplaceFactor)
        return GetProcessing(option, value);
    if (option >= kPosteriorBrightness && option <= kCalibrationFactor)
        return GetAdjustment(option, value);
    if (option >= kBinned && option < kOptionCount)
        return GetDetection(option, value);
    return SANE_STATUS_INVAL;
}

SANE_Status ScanSettings::Set(SANE_Int option, const void* value, SANE_Int* info) {
    const SANE_Option_Descriptor* descriptor = Descriptor(option);
    // Unknown, read-only and inactive options are refused before any value is read.
    if (descriptor == nullptr || !SANE_OPTION_IS_SETTABLE(descriptor->cap) ||
        !SANE_OPTION_IS_ACTIVE(descriptor->cap))
        return SANE_STATUS_INVAL;
    SANE_Int changes = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    if (option == kMode) {
        status = TextOf(value) == SANE_VALUE_SCAN_MODE_GRAY ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
    } else if (option == kDepth) {
        const SANE_Word depth = WordOf(value);
        status = depth == 8 || depth == 16 ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
        // A refused depth keeps the previous one.
        depth_ = status == SANE_STATUS_GOOD ? depth : depth_;
        changes = SANE_INFO_RELOAD_PARAMS;
    } else if (option == kTeeth) {
        const std::string text = TextOf(value);
        status = ParseTeethList(text, permanentTeeth_, primaryTeeth_) ? SANE_STATUS_GOOD
                                                                      : SANE_STATUS_INVAL;
        // The stored text is rebuilt by TeethListText from the parsed sets, so reading it back
        // gives that form rather than the text as it was written.
        teeth_ =
            status == SANE_STATUS_GOOD ? TeethListText(permanentTeeth_, primaryTeeth_) : teeth_;
        changes = SANE_INFO_RELOAD_PARAMS;
    } else if (option >= kMedian && option <= kLaplaceFactor) {
        status = SetProcessing(option, value);
    } else if (option >= kPosteriorBrightness && option <= kCalibrationFactor) {
        status = SetAdjustment(option, value);
    } else {
        // Everything left, kBinned and after, is a detection option.
        status = SetDetection(option, value);
        // Binning changes the reported resolution, so the front end is told to reload both
        // parameters and options.
        changes = option == kBinned ? SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS : 0;
    }
    if (info != nullptr && status == SANE_STATUS_GOOD)
        *info = changes;
    return status;
}

SANE_Status ScanSettings::SetAutomatic(SANE_Int, SANE_Int*) {
    return SANE_STATUS_INVAL; // no option sets itself
}

ui::MaskOperation* ScanSettings::MaskOf(ui::ProcessingValues& values, SANE_Int option) const {
    // Index of the filter: for the sharpening mask, kSmoothing + 4, 4 / 3 gives 1. Both callers
    // handle kMedian before this, since the median has no mask.
    const SANE_Int filter = (option - kSmoothing) / 3;
    ui::MaskOperation* masks[] = {&values.smoothingMask, &values.sharpeningMask,
                                  &values.laplaceMask};
    return masks[filter];
}

SANE_Status ScanSettings::GetProcessing(SANE_Int option, void* value) const {
    // Works on a copy because OpenProcessing takes a record it can repair, while Get must leave
    // record_ as it is.
    SensorOptions record = record_;
    const ui::ProcessingValues values = ui::OpenProcessing(record, family_);
    if (option == kMedian) {
        // With median off the text is None; with it on, the thorough flag chooses Thorough over
        // Fast.
        PutText(value, !values.median ? "None" : values.thoroughMedian ? "Thorough" : "Fast");
        return SANE_STATUS_GOOD;
    }
    // MaskOf needs values it can change, hence a second copy.
    ui::ProcessingValues copy = values;
    const ui::MaskOperation& mask = *MaskOf(copy, option);
    const bool filters[] = {values.smoothing, values.sharpening, values.laplace};
    // The remainder picks the field: 0 is enable, 1 is mask size and 2 is factor.
    switch ((option - kSmoothing) % 3) {
    case 0:
        WordAt(value) = filters[(option - kSmoothing) / 3] ? SANE_TRUE : SANE_FALSE;
        break;
    case 1:
        PutText(value, mask.size);
        break;
    default:
        WordAt(value) = mask.factor;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status ScanSettings::SetProcessing(SANE_Int option, const void* value) {
    ui::ProcessingValues values = ui::OpenProcessing(record_, family_);
    if (option == kMedian) {
        const SANE_Int kind = Index(kMedians, TextOf(value));
        if (kind < 0)
            return SANE_STATUS_INVAL;
        // Kind 0 clears all three flags; kinds 1 and 2 turn the median on with just one of fast
        // and thorough.
        values.median = kind != 0;
        values.fastMedian = kind == 1;
        values.thoroughMedian = kind == 2;
    } else {
        bool* filters[] = {&values.smoothing, &values.sharpening, &values.laplace};
        ui::MaskOperation& mask = *MaskOf(values, option);
        switch ((option - kSmoothing) % 3) {
        case 0:
            *filters[(option - kSmoothing) / 3] = WordOf(value) == SANE_TRUE;
            break;
        case 1:
            // The size must parse and be usable; it is stored in FormatMaskSize's form rather than
            // as typed.
            if (!ui::IsUsableMaskSize(ui::ParseMaskSize(TextOf(value))))
                return SANE_STATUS_INVAL;
            mask.size = ui::FormatMaskSize(ui::ParseMaskSize(TextOf(value)));
            break;
        default:
            if (!InRange(WordOf(value), kFactorRange))
                return SANE_STATUS_INVAL;
            mask.factor = WordOf(value);
        }
    }
    // The whole group is written back, and a refused apply reports SANE_STATUS_INVAL.
    return ui::ApplyProcessing(values, record_, family_) ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

ui::AdjustmentGroup& ScanSettings::GroupOf(ui::AdjustmentValues& values, SANE_Int option) const {
    // Options before kAnteriorBrightness belong to the posterior group.
    return option < kAnteriorBrightness ? values.posterior : values.anterior;
}

SANE_Status ScanSettings::GetAdjustment(SANE_Int option, void* value) const {
    if (option == kCalibrationFactor) {
        const auto factor = ui::ParseDecimal(ui::OpenCalibration(record_).factor);
        // The factor is kept as text; text that does not parse reads as 1.0, which SANE_FIX turns
        // into 65536.
        WordAt(value) = SANE_FIX(factor.value_or(1.0));
        return SANE_STATUS_GOOD;
    }
    ui::AdjustmentValues values = ui::OpenAdjustments(record_, family_);
    const ui::AdjustmentGroup& group = GroupOf(values, option);
    switch ((option - kPosteriorBrightness) % 3) {
    case 0:
        WordAt(value) = group.brightness;
        break;
    case 1:
        WordAt(value) = group.contrast;
        break;
    default:
        // Gamma is also kept as text; text that does not parse reads as 0.
        WordAt(value) = SANE_FIX(ui::ParseDecimal(group.gamma).value_or(0.0));
    }
    return SANE_STATUS_GOOD;
}

SANE_Status ScanSettings::SetAdjustment(SANE_Int option, const void* value) {
    const SANE_Word word = WordOf(value);
    if (option == kCalibrationFactor) {
        // The check works in fixed-point units: the lower bound SANE_FIX(0.01) is 655, so 0.01
        // itself passes.
        if (!InRange(word, kCalibrationRange))
            return SANE_STATUS_INVAL;
        // The factor goes into the record as text formatted with %lf, and GetAdjustment parses it
        // back.
        return ui::ApplyCalibration({FormatText("%lf", SANE_UNFIX(word))}, record_)
                   ? SANE_STATUS_GOOD
                   : SANE_STATUS_INVAL;
    }
    ui::AdjustmentValues values = ui::OpenAdjustments(record_, family_);
    ui::AdjustmentGroup& group = GroupOf(values, option);
    // 0 is brightness, 1 is contrast and 2 is gamma, the same for both groups.
    const SANE_Int field = (option - kPosteriorBrightness) % 3;
    // Gamma is checked against 0 to 5 in fixed point, and brightness and contrast against -100 to
    // 100.
    if (!InRange(word, field == 2 ? kGammaRange : kLevelRange))
        return SANE_STATUS_INVAL;
    if (field == 0)
        group.brightness = word;
    else if (field == 1)
        group.contrast = word;
    else
        group.gamma = ui::GammaText(SANE_UNFIX(word));
    return ui::ApplyAdjustments(values, record_, family_) ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
}

SANE_Status ScanSettings::GetDetection(SANE_Int option, void* value) const {
    const ui::DetectionValues values = ui::OpenDetection(record_);
    // Chooses between the 2000-series fields and the ToviRay fields of the detection values.
    const bool series2000 = Detection2000();
    switch (option) {
    case kBinned:
        WordAt(value) = values.returnBinnedImage ? SANE_TRUE : SANE_FALSE;
        break;
    case kSensitivity:
        // The record keeps the sensitivity as an index into SensitivityList.
        PutText(value,
                SensitivityList()[series2000 ? values.sensitivity2000 : values.sensitivityToviRay]);
        break;
    case kThreshold:
        WordAt(value) = series2000 ? values.threshold2000 : values.thresholdToviRay;
        break;
    default:
        WordAt(value) = series2000 ? values.integrationTime2000 : values.integrationTimeToviRay;
    }
    return SANE_STATUS_GOOD;
}

SANE_Status ScanSettings::SetDetection(SANE_Int option, const void* value) {
    ui::DetectionValues values = ui::OpenDetection(record_);
    const bool series2000 = Detection2000();
    if (option == kBinned) {
        // Any value other than SANE_TRUE turns binning off.
        values.returnBinnedImage = WordOf(value) == SANE_TRUE;
    } else if (option == kSensitivity) {
        const SANE_Int index = Index(SensitivityList(), TextOf(value));
        if (index < 0)
            return SANE_STATUS_INVAL;
        (series2000 ? values.sensitivity2000 : values.sensitivityToviRay) = index;
    } else {
        const bool threshold = option == kThreshold;
        if (!InRange(WordOf(value), threshold ? kThresholdRange : kIntegrationRange))
            return SANE_STATUS_INVAL;
        if (threshold)
            (series2000 ? values.threshold2000 : values.thresholdToviRay) = WordOf(value);
        else
            (series2000 ? values.integrationTime2000 : values.integrationTimeToviRay) =
                WordOf(value);
    }
    // Values that passed the checks above are applied and reported as set.
    ui::ApplyDetection(values, record_);
    return SANE_STATUS_GOOD;
}

} // namespace tovi_sane
