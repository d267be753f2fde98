/*
 * Tests ProcessBitmapToImage, which turns a RawFrame into a 16-bit or an 8-bit image through a
 * chain of steps and reports each step as a progress text through request.sendProcessing. The
 * fixture resets the PluginModule singleton around every test and points the request at its own
 * options, labels and text list, so those members must outlive every call. The tests check the
 * order of the progress texts and that padding in the frame's rows does not change the result.
 * They check that the tooth bitmask picks the anterior or posterior adjustments and that the label
 * and rotation land where expected. They also check that the chain matches StepByStep sample for
 * sample in all three families, and that a frame without pixels fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "image/Convolution.h"
#include "image/Enhancement.h"
#include "image/NoiseReduction.h"
#include "image/Orientation.h"
#include "image/PackedDib.h"
#include "plugin/ImageHandOff.h"
#include "plugin/PluginState.h"
#include "plugin/ProcessingGroup.h"
#include "support/LastError.h"

namespace {

// A frame with a gradient and a bright disc, odd width so rows are padded.
RawFrame TestFrame(std::uint32_t width = 101, std::int32_t height = 80) {
    // The two 600s come back as the image's resolution (checked as GetResolutionX() == 600). A
    // width of 101 gives the 16-bit image a stride of 102 samples.
    RawFrame frame;
    frame.Allocate(width, height, 600, 600);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // The disc is centred at (50, 40) with radius 20, since dx² + dy² < 400. For example,
            // (50, 40) gives 300 + 1000 + 200 + 1500 = 3000 and (0, 0) gives 300. The largest
            // value outside the disc, at (100, 79), is 2695, so every value fits in 16 bits.
            const int dx = static_cast<int>(x) - 50, dy = y - 40;
            const int disc = dx * dx + dy * dy < 400 ? 1500 : 0;
            frame.SetPixel(x, static_cast<std::uint32_t>(y),
                           static_cast<std::uint16_t>(300 + 20 * x + 5 * y + disc));
        }
    return frame;
}

// Keeps every level it is asked for, so a test can check that the enhancer ran once and with which
// level. It marks sample (0, 0) of its output with 12345.
class RecordingEnhancer : public ImageEnhancer {
public:
    std::unique_ptr<CKIPImage16Bit> Enhance(const CKIPImage16Bit& image,
                                            std::int32_t level) override {
        levels.push_back(level);
        auto result = image.Clone();
        result->GetRow(0)[0] = 12345;
        return result;
    }
    std::vector<std::int32_t> levels;
};

class ImageHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting the singleton keeps option or module state from one test out of the next.
        PluginModule::Instance().Reset();
        request.options = &options;
        request.labels = &labels;
        request.sendProcessing = [this](const std::string& text) { texts.push_back(text); };
    }
    void TearDown() override { PluginModule::Instance().Reset(); }

    // Family 0 switches off the 2000 median, smoothing, sharpening and Laplace filters; any other
    // value switches off the ToviRay ones.
    void AllFiltersOff(std::int32_t family) {
        using O = SensorOptions::Offset;
        const O off2000[] = {O::MedianOn2000, O::SmoothingOn2000, O::SharpeningOn2000,
                             O::LaplaceOn2000};
        const O offToviRay[] = {O::MedianOnToviRay, O::SmoothingOnToviRay, O::SharpeningOnToviRay,
                                O::LaplaceOnToviRay};
        // Both arrays have the same element type and length, so the conditional yields an array
        // lvalue that the range-for can walk.
        for (O at : family == 0 ? off2000 : offToviRay)
            options.SetInt(at, 0);
    }

    RawFrame frame = TestFrame();
    SensorOptions options;
    LabelBitmaps labels;
    HandOffRequest request;
    HandOffResult result;
    std::vector<std::string> texts;
};

// Even with all four filters and orientation off, six texts arrive, because the chain reports a
// step whether or not it runs. An 8-bit request fills only image8.
TEST_F(ImageHandOffTest, EveryProgressTextInOrderWhetherTheStepIsOnOrOff) {
    AllFiltersOff(0);
    options.SetInt(SensorOptions::AutoOrient, 0);
    ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
    const std::vector<std::string> expected = {
        "Preparing Image ....",     "Preparing Image .....",   "Smoothing Image ......",
        "Sharpening Image .......", "Laplacing Image .......", "Normalize..."};
    EXPECT_EQ(texts, expected);
    ASSERT_NE(result.image8, nullptr);
    EXPECT_EQ(result.image16, nullptr);
    EXPECT_EQ(result.image8->GetWidth(), 101u); // the odd width stays
    EXPECT_EQ(result.image8->GetHeight(), 80u);

    // The list is cleared so that the second run's count of eight starts from zero. PQE level 3
    // with an enhancer adds "PQE..." as the seventh text, and orientation adds the eighth.
    texts.clear();
    options.SetInt(SensorOptions::AutoOrient, 1);
    options.SetInt(SensorOptions::PqeLevel2000, 3);
    RecordingEnhancer enhancer;
    request.enhancer = &enhancer;
    request.sixteenBit = true;
    ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
    ASSERT_EQ(texts.size(), 8u);
    EXPECT_EQ(texts[6], "PQE...");
    EXPECT_EQ(texts[7], "Orienting Image ...");
    EXPECT_EQ(enhancer.levels, std::vector<std::int32_t>{3});
    ASSERT_NE(result.image16, nullptr);
    EXPECT_EQ(result.image8, nullptr);
}

// Stride 102 is the width 101 rounded up to an even count of samples.
TEST_F(ImageHandOffTest, TheFrameBecomesTheImageWhateverItsRowLength) {
    // With the chain reduced to the inversion, normalisation and level stretch,
    // the image is still a monotone function of the frame: compare the order.
    AllFiltersOff(0);
    options.SetInt(SensorOptions::AutoOrient, 0);
    request.sixteenBit = true;
    ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
    const CKIPImage16Bit& image = *result.image16;
    EXPECT_EQ(image.GetStride(), 102u);
    EXPECT_EQ(image.GetResolutionX(), 600u);
    // Inverted: a brighter frame pixel is a darker image pixel, along a row and down a column.
    EXPECT_GT(image.GetRow(10)[5], image.GetRow(10)[95]);
    EXPECT_GT(image.GetRow(5)[5], image.GetRow(75)[5]);

    // A frame whose rows are longer than its own layout gives the same image,
    // whatever its padding holds.
    auto padded = std::make_unique<RawFrame>();
    // A stride of 2 * 110 matches the 110 two-byte samples per row allocated below. The extra 9
    // samples of each row are filled with 0xABCD, and only the first 101 are copied from the
    // frame.
    padded->width = frame.width;
    padded->height = frame.height;
    padded->stride = 2 * 110;
    padded->resolutionX = padded->resolutionY = 600;
    padded->pixels.reset(new std::uint16_t[110 * 80]);
    std::fill_n(padded->pixels.get(), 110 * 80, 0xABCD);
    for (std::uint32_t y = 0; y < 80; ++y)
        std::copy_n(frame.Line(y), 101, padded->Line(y));
    HandOffResult fromPadded;
    ASSERT_TRUE(ProcessBitmapToImage(std::move(padded), request, fromPadded));
    // The output layout follows the width alone: the stride is 102 rather than 110, and every row,
    // padding included, equals the unpadded run.
    ASSERT_EQ(fromPadded.image16->GetStride(), 102u);
    for (std::uint32_t y = 0; y < 80; ++y)
        ASSERT_TRUE(
            std::equal(image.GetRow(y), image.GetRow(y) + 102, fromPadded.image16->GetRow(y)))
            << "row " << y;
}

// Only the anterior brightness is changed, to 40. Tooth 11 (bit 10) must therefore give a
// different sum than tooth 1, while tooth 14 (bit 13) gives the same sum as tooth 1. meanOf
// returns a sum, which compares the same way because the image size is fixed.
TEST_F(ImageHandOffTest, AnteriorTeethTakeTheAnteriorAdjustments) {
    AllFiltersOff(0);
    options.SetInt(SensorOptions::AutoOrient, 0);
    options.SetInt(SensorOptions::AnteriorBrightness2000, 40);
    request.sixteenBit = true;
    auto meanOf = [&](std::uint32_t permanent) {
        request.permanentTeeth = permanent;
        EXPECT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
        double sum = 0;
        for (std::uint32_t y = 0; y < result.image16->GetHeight(); ++y)
            for (std::uint32_t x = 0; x < result.image16->GetWidth(); ++x)
                sum += result.image16->GetRow(y)[x];
        return sum;
    };
    const double posterior = meanOf(1u << 0); // tooth 1
    EXPECT_NE(meanOf(1u << 10), posterior);   // tooth 11
    EXPECT_EQ(meanOf(1u << 13), posterior);   // tooth 14
}

TEST_F(ImageHandOffTest, LabelAndOrientation) {
    // Two ToviRay runs differ only in whether labels are given, so any changed pixel comes from
    // the label. The label covers columns 0 to 77 and rows 58 to 79 of the 101 x 80 picture.
    AllFiltersOff(1);
    request.family = 1;
    options.SetInt(SensorOptions::AutoOrient, 0);
    ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
    auto labelled = std::move(result.image8);
    request.labels = nullptr;
    ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
    // The ToviRay label (78 x 22) in the bottom-left corner of the upright picture.
    std::uint32_t inside = 0, outside = 0;
    for (std::uint32_t y = 0; y < 80; ++y)
        for (std::uint32_t x = 0; x < 101; ++x) {
            const bool differs = labelled->GetPixel(x, y) != result.image8->GetPixel(x, y);
            (x < 78 && y >= 80 - 22 ? inside : outside) += differs;
        }
    EXPECT_GT(inside, 50u);
    EXPECT_EQ(outside, 0u);

    options.SetInt(SensorOptions::AutoOrient, 1);
    // The loop looks for the first tooth whose angle normalises to 90 and expects width and height
    // to swap from 101 x 80 to 80 x 101. It returns after the first such tooth and reports a
    // failure only when no tooth qualifies.
    for (std::uint32_t tooth = 0; tooth < 32; ++tooth) {
        if (NormaliseAngle(ToothAngle(1u << tooth, 0)) != 90)
            continue;
        request.permanentTeeth = 1u << tooth;
        ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
        EXPECT_EQ(result.image8->GetWidth(), 80u);
        EXPECT_EQ(result.image8->GetHeight(), 101u);
        return;
    }
    ADD_FAILURE() << "no tooth turns the picture by 90 degrees";
}

// The family's chain as its steps one after the other, each making its result.
std::unique_ptr<CKIPImage16Bit> StepByStep(const RawFrame& frame, const SensorOptions& options,
                                           std::int32_t family) {
    // Builds the expected image by calling each step directly in the chain's order. Family 2 adds
    // a 0.7 gamma after the inversion. A median kind of 1 uses FastMedian, 2 uses a window of 5
    // and any other kind a window of 3. Only the posterior adjustments are applied, so callers
    // must ask for a posterior tooth.
    const ProcessingGroup group = ReadProcessingGroup(options, family);
    auto image = std::make_unique<CKIPImage16Bit>();
    // (width + 1) / 2 * 2 rounds the stride up to even: 101 gives 102.
    image->Create(frame.width, static_cast<std::uint32_t>(frame.height), (frame.width + 1) / 2 * 2,
                  16, 600, 600);
    for (std::uint32_t y = 0; y < image->GetHeight(); ++y)
        std::copy_n(frame.Line(y), frame.width, image->GetRow(y));
    // Each step reads the previous result, which is then replaced and freed. The order of the
    // calls below is the order under test.
    auto next = [&](std::unique_ptr<CKIPImage16Bit> result) { image = std::move(result); };
    next(InvertImage(image.get()));
    if (family == 2)
        next(GammaCorrect(image.get(), 0.7));
    next(AutoLevel(image.get(), 0.0075, 0.0025));
    next(AdjustBrightnessContrast(image.get(), group.posteriorBrightness, group.posteriorContrast));
    next(GammaCorrect(image.get(), group.posteriorGamma));
    if (group.medianOn)
        next(group.medianKind == 1 ? FastMedian(image.get())
                                   : MedianFilter(image.get(), group.medianKind == 2 ? 5 : 3));
    if (group.smoothingOn)
        next(SmoothImage(image.get(), group.smoothingCols, group.smoothingRows,
                         group.smoothingFactor));
    if (group.sharpeningOn)
        next(SharpenImage(image.get(), group.sharpeningCols, group.sharpeningRows,
                          group.sharpeningFactor));
    if (group.laplaceOn)
        next(
            LaplaceEnhance(image.get(), group.laplaceCols, group.laplaceRows, group.laplaceFactor));
    next(NormalizeImage(image.get()));
    return image;
}

TEST_F(ImageHandOffTest, TheChainGivesTheSamplesOfItsStepsOneAfterTheOther) {
    // Smoothing for 2000 and Laplace for ToviRay are switched on, so at least one optional filter
    // runs beyond the defaults. Without labels, nothing is stamped that StepByStep would not
    // produce.
    options.SetInt(SensorOptions::AutoOrient, 0);
    options.SetInt(SensorOptions::SmoothingOn2000, 1);
    options.SetInt(SensorOptions::LaplaceOnToviRay, 1);
    request.labels = nullptr;
    request.permanentTeeth = 1u; // tooth 1: the posterior adjustments
    for (std::int32_t family : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "family " << family);
        request.family = family;
        const auto expected = StepByStep(frame, options, family);
        request.sixteenBit = true;
        ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
        // The 16-bit rows are compared over all 102 samples, padding included. The 8-bit rows are
        // compared over the 101 stored samples.
        for (std::uint32_t y = 0; y < 80; ++y)
            ASSERT_TRUE(std::equal(expected->GetRow(y), expected->GetRow(y) + 102,
                                   result.image16->GetRow(y)))
                << "row " << y;
        request.sixteenBit = false;
        ASSERT_TRUE(ProcessBitmapToImage(frame.Clone(), request, result));
        // The 8-bit result must equal ConvertTo8Bit of the 16-bit expectation, so both outputs
        // share one chain.
        const auto expected8 = ConvertTo8Bit(expected.get());
        for (std::uint32_t y = 0; y < 80; ++y)
            ASSERT_TRUE(std::equal(expected8->GetStoredRow(y), expected8->GetStoredRow(y) + 101,
                                   result.image8->GetStoredRow(y)))
                << "row " << y;
    }
}

TEST_F(ImageHandOffTest, AFrameWithoutPixelsIsOutOfMemory) {
    // The error text is cleared first so that a message left from an earlier call cannot satisfy
    // the check. A default-constructed frame has no pixel buffer, and the call must fail without
    // producing either image.
    SetLastErrorText("");
    EXPECT_FALSE(ProcessBitmapToImage(std::make_unique<RawFrame>(), request, result));
    EXPECT_EQ(LastErrorText(), "Out of memory");
    EXPECT_EQ(result.image8, nullptr);
    EXPECT_EQ(result.image16, nullptr);
}

} // namespace
