#pragma once

#include <cstdint>
#include <memory>

#include "hardware/Device.h"
#include "hardware/RawFrame.h"
#include "plugin/ImageHandOff.h"
#include "plugin/SensorOptions.h"

// What a capture does with its sensor, the same for every face of the
// system (the plug-in's capture worker, the SANE backend): the detection
// settings of the option record written to the device, the exposure and the
// corrected frame, and the hand-off request for the family's chain.

// Null when the settings are on the device; otherwise the refusal's format,
// with "%s" for the system's name.
const char* ApplyCaptureSettings(Device& device, const SensorOptions& options);

enum class FrameResult { Taken, CaptureFailed, NoImage };
// Waits for the exposure and reads the corrected frame; the device leaves its
// reason in the last-error text, and its status in `deviceStatus`, when it fails.
FrameResult AcquireFrame(Device& device, std::unique_ptr<RawFrame>& frame,
                         std::int32_t* deviceStatus = nullptr);

// The request for the device's family chain, with no progress, enhancer or labels set.
HandOffRequest HandOffRequestFor(Device& device, const SensorOptions& options, bool sixteenBit,
                                 std::uint32_t permanentTeeth, std::uint32_t primaryTeeth);
