/*
 * Turns one raw sensor frame into the finished capture image. The frame's pixels become a 16-bit
 * working image, which goes through the family's adjustments and enabled filters, then
 * normalisation, optional enhancement and calibration, and then conversion to 8 bits unless 16
 * bits were asked for. The family's label is then stamped in the bottom-left corner, and the image
 * is oriented if the options ask for it. Each step either replaces the working image or leaves it
 * as it was (Replace). Any failure goes through Fail, which sets the last-error text, and the
 * result is left with no image.
 */
#include "plugin/ImageHandOff.h"

#include <algorithm>

#include "image/ComposedSteps.h"
#include "image/Convolution.h"
#include "image/Enhancement.h"
#include "image/FramePool.h"
#include "image/HelperCrew.h"
#include "image/NoiseReduction.h"
#include "image/Orientation.h"
#include "image/PackedDib.h"
#include "image/StampLabel.h"
#include "plugin/PluginState.h"
#include "plugin/ProcessingGroup.h"
#include "support/LastError.h"
#include "support/LogChannels.h"

namespace {

// The order matches the indexes of LabelBitmaps::labels_: 0 ToviRay, 1 the 2000 series, 2 the
// 2000+ series.
constexpr int kLabelResources[] = {kLabelToviRay, kLabel2000, kLabel2000Plus};

// A step that gives an image replaces the chain's; one that gives none leaves it.
void Replace(std::unique_ptr<CKIPImage16Bit>& image, std::unique_ptr<CKIPImage16Bit> result) {
    // A filter that returns null, for example when it fails, leaves the chain working on the image
    // it already had.
    if (result)
        image = std::move(result);
}

void Progress(const HandOffRequest& request, const char* text) {
    // The request from HandOffRequestFor leaves this empty, so by default the progress texts are
    // dropped.
    if (request.sendProcessing)
        request.sendProcessing(Translate(text));
}

// Always returns false, so callers can write "return Fail(...)". The log line gets the translated
// error text as its argument.
bool Fail(const char* logLine) {
    SetLastErrorText(Translate("Out of memory"));
    CaptureLog.Log(logLine, LastErrorText().c_str());
    return false;
}

// A frame's rows are its width rounded up to even long, as an image's: the
// image takes the pixels over. A spare sample is cleared, for it reaches the DIB.
std::unique_ptr<CKIPImage16Bit> TakeOverFrame(std::unique_ptr<RawFrame> frame) {
    // Rejects a missing frame or buffer, a zero width and a non-positive height before any pixels
    // are touched.
    if (!frame || !frame->pixels || frame->width == 0 || frame->height <= 0)
        return nullptr;
    const std::uint32_t width = frame->width;
    const auto height = static_cast<std::uint32_t>(frame->height);
    // For example, width 1001 gives 1002 and width 1000 stays 1000.
    const std::uint32_t evenWidth = (width + 1) / 2 * 2;
    auto image = std::make_unique<CKIPImage16Bit>();
    const auto resolutionX = static_cast<std::uint32_t>(frame->resolutionX);
    const auto resolutionY = static_cast<std::uint32_t>(frame->resolutionY);
    // When the frame's stride is the one StrideFor gives, the buffer is handed over without a
    // copy.
    if (frame->stride == RawFrame::StrideFor(width)) {
        image->Adopt(std::move(frame->pixels), width, height, evenWidth, 16);
        image->SetResolution(resolutionX, resolutionY);
        // Runs only when the width is odd, and then clears sample index width, the padding, on
        // every row.
        for (std::uint32_t y = 0; y < height && evenWidth != width; ++y)
            image->GetRow(y)[width] = 0;
        return image;
    }
    // Any other row length: row by row into a new image.
    if (frame->stride < 0 || static_cast<std::uint32_t>(frame->stride) / 2 < width ||
        !image->Create(width, height, evenWidth, 16, resolutionX, resolutionY))
        return nullptr;
    // The stride check above ensures each source line holds at least width 16-bit samples.
    for (std::uint32_t y = 0; y < height; ++y)
        std::copy_n(frame->Line(y), width, image->GetRow(y));
    return image;
}

// Kind 1 uses the fast median, kind 2 a 5-wide window, and any other kind a 3-wide window.
std::unique_ptr<CKIPImage16Bit> Median(const CKIPImage16Bit* image, std::int32_t kind) {
    if (kind == 1)
        return FastMedian(image);
    return MedianFilter(image, kind == 2 ? 5 : 3);
}

// The 8-bit result is stamped when present; otherwise the 16-bit one is.
void StampFamilyLabel(const HandOffRequest& request, HandOffResult& result) {
    const CKIPImage* label = request.labels ? request.labels->ForFamily(request.family) : nullptr;
    if (label == nullptr)
        return;
    if (result.image8) {
        // Places the label at x 0 with its bottom edge on the image's last row.
        const auto y0 = static_cast<std::int32_t>(result.image8->GetHeight() - label->GetHeight());
        StampLabel(*result.image8, *label, 0, y0);
    } else {
        const auto y0 = static_cast<std::int32_t>(result.image16->GetHeight() - label->GetHeight());
        StampLabel(*result.image16, *label, 0, y0);
    }
}

} // namespace

// Calls LoadAll on every call; bitmaps already loaded are skipped, so only the first call, or a
// call after a failure or Release, reads resources.
const CKIPImage* LabelBitmaps::ForFamily(std::int32_t family) {
    if (!LoadAll())
        return nullptr;
    // Family 0 is the 2000 series, 2 the 2000+ series, any other ToviRay.
    return labels_[family == 0 ? 1 : family == 2 ? 2 : 0].get();
}

// Stops at the first bitmap that fails to load. Bitmaps loaded before it are kept, so the next
// call retries only the missing ones.
bool LabelBitmaps::LoadAll() {
    for (std::size_t i = 0; i < labels_.size(); ++i) {
        if (labels_[i])
            continue;
        auto label = std::make_unique<CKIPImage>();
        if (!label->LoadResourceBitmap(kLabelResources[i]))
            return false;
        labels_[i] = std::move(label);
    }
    return true;
}

// Drops all three, so the next ForFamily loads them again.
void LabelBitmaps::Release() {
    for (auto& label : labels_)
        label.reset();
}

namespace {

// HasAnteriorTeeth on both teeth masks chooses between the group's anterior and posterior
// brightness, contrast and gamma. Family 2 alone gets a family gamma of 0.7; the levels clip
// fractions are fixed.
LeadingAdjustments AdjustmentsFor(const HandOffRequest& request, const ProcessingGroup& group) {
    const bool anterior = HasAnteriorTeeth(request.permanentTeeth, request.primaryTeeth);
    LeadingAdjustments adjustments;
    adjustments.familyGamma = request.family == 2 ? 0.7 : 1;
    adjustments.levelsLow = 0.0075;
    adjustments.levelsHigh = 0.0025;
    adjustments.brightness = anterior ? group.anteriorBrightness : group.posteriorBrightness;
    adjustments.contrast = anterior ? group.anteriorContrast : group.posteriorContrast;
    adjustments.gamma = anterior ? group.anteriorGamma : group.posteriorGamma;
    return adjustments;
}

// Invert, the family's gamma, levels, brightness and contrast and gamma in one
// pass, then the filters that are on.
void AdjustAndFilter(const HandOffRequest& request, const ProcessingGroup& group,
                     std::unique_ptr<CKIPImage16Bit>& image) {
    // The adjustments are made in place on the working image, before any filter sees it.
    AdjustInPlace(*image, AdjustmentsFor(request, group));
    Progress(request, "Preparing Image ....");
    Progress(request, "Preparing Image .....");
    // The filters run in a fixed order: median, smoothing, sharpening, Laplace. Each progress text
    // is sent whether or not its filter is on.
    if (group.medianOn)
        Replace(image, Median(image.get(), group.medianKind));
    Progress(request, "Smoothing Image ......");
    if (group.smoothingOn)
        Replace(image, SmoothImage(image.get(), group.smoothingCols, group.smoothingRows,
                                   group.smoothingFactor));
    Progress(request, "Sharpening Image .......");
    if (group.sharpeningOn)
        Replace(image, SharpenImage(image.get(), group.sharpeningCols, group.sharpeningRows,
                                    group.sharpeningFactor));
    Progress(request, "Laplacing Image .......");
    if (group.laplaceOn)
        Replace(image, LaplaceEnhance(image.get(), group.laplaceCols, group.laplaceRows,
                                      group.laplaceFactor));
    Progress(request, "Normalize...");
}

// Normalising, the PQE enhancement, the calibration and the depth asked for. An
// 8-bit image without PQE is normalised straight into 8 bits.
bool NormalizeAndConvert(const HandOffRequest& request, const ProcessingGroup& group,
                         std::unique_ptr<CKIPImage16Bit>& image, HandOffResult& result,
                         FramePool& pool) {
    // The calibration factor is read from the options for every capture.
    const double calibration = request.options->Double(SensorOptions::CalibrationFactor);
    const bool enhanced = group.enhancementLevel != 0;
    // In this branch calibration comes before the 8-bit normalisation; in the other it comes after
    // normalisation and enhancement.
    if (!request.sixteenBit && !enhanced) {
        pool.Release(); // the 8-bit image comes from the heap
        ApplyCalibration(image.get(), calibration);
        result.image8 = NormalizeTo8Bit(*image); // null when stopped by Escape
    } else {
        Replace(image, NormalizeImage(image.get()));
        if (enhanced) {
            Progress(request, "PQE...");
            // Without an enhancer the enhancement step is skipped, but the "PQE..." progress text
            // has still been sent.
            if (request.enhancer != nullptr)
                Replace(image, request.enhancer->Enhance(*image, group.enhancementLevel));
        }
        ApplyCalibration(image.get(), calibration);
        // A 16-bit result returns before the pool is released; the pool's scope in
        // ProcessBitmapToImage ends it.
        if (request.sixteenBit) {
            result.image16 = std::move(image);
            return true;
        }
        pool.Release();
    }
    // In the else branch image8 is still null, so the conversion always runs there.
    if (!result.image8) // as a normalisation that was skipped
        result.image8 = ConvertTo8Bit(image.get());
    // The working image is dropped once the 8-bit copy exists.
    image.reset();
    return result.image8 != nullptr;
}

} // namespace

bool ProcessBitmapToImage(std::unique_ptr<RawFrame> frame, const HandOffRequest& request,
                          HandOffResult& result) {
    CaptureLog.Log("IFace::ProcessBitmapToImage()::Begin");
    // Clears the result first, so images from an earlier call are never handed back.
    result = {};
    // Both end before the result goes back: no helper thread outlives the
    // capture, and no kept frame stays beside the result.
    const row_bands::ScopedCrew helpers;
    FramePool pool;
    // The frame is moved in, so the caller's pointer is empty from here whatever happens next.
    std::unique_ptr<CKIPImage16Bit> image = TakeOverFrame(std::move(frame));
    if (!image)
        return Fail("IFace::ProcessBitmapToImage()::%s");
    // The processing group is read from the options for the request's family.
    const ProcessingGroup group = ReadProcessingGroup(*request.options, request.family);
    AdjustAndFilter(request, group, image);
    if (!NormalizeAndConvert(request, group, image, result, pool))
        return Fail("IFace::CreateFromRaw16BitGrayscale()");
    StampFamilyLabel(request, result);
    if (request.options->Int(SensorOptions::AutoOrient) != 0) {
        Progress(request, "Orienting Image ...");
        if (result.image8)
            AutoOrient(result.image8, request.permanentTeeth, request.primaryTeeth, 0);
        else
            AutoOrient(result.image16, request.permanentTeeth, request.primaryTeeth, 0);
    }
    CaptureLog.Log("IFace::ProcessBitmapToImage()::End");
    return true;
}
