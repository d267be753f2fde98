#pragma once

#include <sane/sane.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/SensorOptions.h"
#include "plugin/ui/options/OptionsPages.h"

namespace tovi_sane {

enum Option : SANE_Int {
    kNumOptions,
    kMode,
    kDepth,
    kResolution,
    kTeeth,
    kMedian,
    kSmoothing,
    kSmoothingMask,
    kSmoothingFactor,
    kSharpening,
    kSharpeningMask,
    kSharpeningFactor,
    kLaplace,
    kLaplaceMask,
    kLaplaceFactor,
    kPosteriorBrightness,
    kPosteriorContrast,
    kPosteriorGamma,
    kAnteriorBrightness,
    kAnteriorContrast,
    kAnteriorGamma,
    kCalibrationFactor,
    kBinned,
    kSensitivity,
    kThreshold,
    kIntegrationTime,
    kOptionCount
};

// A scanner's options: the depth, the teeth, and the processing and detection
// fields of an option record, read and written through the same page values
// as the plug-in's options sheet, so that both faces keep one set of rules.
class ScanSettings {
public:
    // `family` chooses the record's fields; `dpi` is the sensor's own resolution.
    ScanSettings(ui::PageFamily family, SANE_Int dpi);

    const SANE_Option_Descriptor* Descriptor(SANE_Int option) const;
    SANE_Status Get(SANE_Int option, void* value) const;
    SANE_Status Set(SANE_Int option, const void* value, SANE_Int* info);
    SANE_Status SetAutomatic(SANE_Int option, SANE_Int* info);

    SensorOptions& Record() { return record_; }
    const SensorOptions& Record() const { return record_; }
    bool SixteenBit() const { return depth_ == 16; }
    std::uint32_t PermanentTeeth() const { return permanentTeeth_; }
    std::uint32_t PrimaryTeeth() const { return primaryTeeth_; }

private:
    void Describe();
    bool Detection2000() const { return family_ != ui::PageFamily::ToviRay; }
    SANE_Status GetProcessing(SANE_Int option, void* value) const;
    SANE_Status SetProcessing(SANE_Int option, const void* value);
    SANE_Status GetAdjustment(SANE_Int option, void* value) const;
    SANE_Status SetAdjustment(SANE_Int option, const void* value);
    SANE_Status GetDetection(SANE_Int option, void* value) const;
    SANE_Status SetDetection(SANE_Int option, const void* value);
    ui::MaskOperation* MaskOf(ui::ProcessingValues& values, SANE_Int option) const;
    ui::AdjustmentGroup& GroupOf(ui::AdjustmentValues& values, SANE_Int option) const;

    ui::PageFamily family_;
    SANE_Int dpi_;
    SANE_Int depth_ = 8;
    std::string teeth_ = "30";
    std::uint32_t permanentTeeth_ = 1u << 29;
    std::uint32_t primaryTeeth_ = 0;
    SensorOptions record_;
    std::array<SANE_Option_Descriptor, kOptionCount> descriptors_{};
};

} // namespace tovi_sane
