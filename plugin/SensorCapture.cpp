/*
 * Holds the capture steps shared by every front end. The device name from the option record
 * selects the detection settings, which are written as properties. The "2000" device is also given
 * its binning state. The exposure runs, and the histogram-corrected frame is fetched at a fixed
 * factor. A hand-off request is built with the device's processing family.
 */
#include "plugin/SensorCapture.h"

#include "support/LogChannels.h"
#include "support/TextCase.h"
#include "support/TextFormat.h"

namespace {

// The image a capture asks for, and the factor of its histogram correction.
constexpr std::int32_t kCorrectedImageType = 5; // OFFSET_DEFECT_HISTOGRAM_CORRECTED
constexpr double kHistogramFactor = 0.4;

struct DetectionSettings {
    std::int32_t sensitivity;
    std::int32_t threshold;
    std::int32_t integrationTime;
};

// The name is compared without regard to case. "TOVIRAY" selects the ToviRay settings; any other
// name, "2000" included, selects the 2000 ones.
DetectionSettings DetectionSettingsFor(const std::string& deviceName,
                                       const SensorOptions& options) {
    if (EqualsIgnoringCase(deviceName, "TOVIRAY"))
        return {options.Int(SensorOptions::SensitivityToviRay),
                options.Int(SensorOptions::ThresholdToviRay),
                options.Int(SensorOptions::IntegrationTimeToviRay)};
    return {options.Int(SensorOptions::Sensitivity2000), options.Int(SensorOptions::Threshold2000),
            options.Int(SensorOptions::IntegrationTime2000)};
}

// Writes the value as unsigned, so -1 becomes "4294967295".
std::string UnsignedText(std::int32_t value) {
    return FormatText("%lu", static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
}

} // namespace

// Stops at the first property the device refuses, leaving the later ones unset, and returns that
// refusal's format.
const char* ApplyCaptureSettings(Device& device, const SensorOptions& options) {
    const std::string deviceName = options.Text(SensorOptions::DeviceName);
    if (EqualsIgnoringCase(deviceName, "2000")) {
        // The record keeps the inverse of "Return binned image".
        const bool binned = options.Int(SensorOptions::FullResolution) == 0;
        if (device.SetProperty("binned", binned ? "true" : "false") < 0)
            return "Unable to set binning state for %s device.";
    }
    const DetectionSettings settings = DetectionSettingsFor(deviceName, options);
    CaptureLog.Log("IFace::CaptureImage()::Setting properties");
    if (device.SetProperty("sensitivity", UnsignedText(settings.sensitivity)) < 0)
        return "Unable to set detection sensitivity for %s device.";
    if (device.SetProperty("threshold", UnsignedText(settings.threshold)) < 0)
        return "Unable to set detection threshold for %s device.";
    if (device.SetProperty("integration_time", UnsignedText(settings.integrationTime)) < 0)
        return "Unable to set integration time for %s device.";
    return nullptr;
}

FrameResult AcquireFrame(Device& device, std::unique_ptr<RawFrame>& frame,
                         std::int32_t* deviceStatus) {
    CaptureLog.Log("CaptureProc()::CaptureImage");
    // The status is passed out whether or not the capture succeeded, when the caller asks for it.
    const std::int32_t status = device.CaptureImage();
    if (deviceStatus != nullptr)
        *deviceStatus = status;
    if (status < 0)
        return FrameResult::CaptureFailed;
    CaptureLog.Log("CaptureProc()::GetImage");
    // Counts as NoImage when the read fails or succeeds but leaves no frame.
    if (device.DoGetImage(kCorrectedImageType, kHistogramFactor, frame) < 0 || !frame)
        return FrameResult::NoImage;
    return FrameResult::Taken;
}

HandOffRequest HandOffRequestFor(Device& device, const SensorOptions& options, bool sixteenBit,
                                 std::uint32_t permanentTeeth, std::uint32_t primaryTeeth) {
    HandOffRequest request;
    // The family comes from the device, not the options, and chooses the chain and label later on.
    request.family = device.ProcessingFamily();
    request.sixteenBit = sixteenBit;
    request.permanentTeeth = permanentTeeth;
    request.primaryTeeth = primaryTeeth;
    request.options = &options;
    return request;
}
