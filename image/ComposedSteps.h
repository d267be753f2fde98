#pragma once

#include <cstdint>
#include <memory>

#include "image/Image.h"
#include "image/Image16.h"

// Consecutive pointwise steps of the processing chain composed into one table,
// so the frame is read and written once for them: the same samples as the
// steps one after the other, without a frame for each step's result.

// Invert, the family's gamma, levels, brightness and contrast, gamma. A gamma
// that is 1, not positive or not finite leaves the samples as they are.
struct LeadingAdjustments {
    double familyGamma = 1;
    double levelsLow = 0;
    double levelsHigh = 0;
    std::int32_t brightness = 0;
    std::int32_t contrast = 0;
    double gamma = 1;
};
// In place over the picture samples; false when the image is not valid.
bool AdjustInPlace(CKIPImage16Bit& image, const LeadingAdjustments& adjustments);

// NormalizeImage then ConvertTo8Bit, without the normalised 16-bit frame.
std::unique_ptr<CKIPImage> NormalizeTo8Bit(const CKIPImage16Bit& image);
