/*
 * Checks that two one-pass image routines give, sample for sample, what the chained single steps
 * give. AdjustInPlace is compared with invert, optional family gamma, auto-level, brightness and
 * contrast, and gamma. NormalizeTo8Bit is compared with NormalizeImage followed by ConvertTo8Bit.
 * MakePicture builds 97 by 70 pictures of four kinds from a fixed seed, so each call of one kind
 * gives the same samples. Each case runs the chained steps first, because AdjustInPlace overwrites
 * the image it is given.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "image/ComposedSteps.h"
#include "image/Enhancement.h"
#include "image/PackedDib.h"

namespace {

// The four kinds are a gradient with a bright disc and noise, full-range noise, noise below 4096,
// and one constant value.
enum class Picture { Radiograph, Noise, TwelveBits, Flat };

// Odd width with spare samples that are not 0, which no step may change.
std::unique_ptr<CKIPImage16Bit> MakePicture(Picture kind, std::uint32_t bits = 16) {
    const std::uint32_t width = 97, height = 70;
    auto image = std::make_unique<CKIPImage16Bit>();
    // Each row has three samples beyond the width, filled below with 60000 + x.
    image->Create(width, height, width + 3, bits, 600, 600);
    std::mt19937 random(7);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint16_t* row = image->GetRow(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const int dx = static_cast<int>(x) - 48, dy = static_cast<int>(y) - 35;
            switch (kind) {
            case Picture::Radiograph:
                // The sums stay within 16 bits. The corner x = 96, y = 69 reaches 9000 + 28800 +
                // 2760 + 699 = 41259, and inside the disc, at most about 17 from (48, 35), the top
                // is near 9000 + 19500 + 1400 + 20000 + 699 = 50599.
                row[x] = static_cast<std::uint16_t>(9000 + 300 * x + 40 * y +
                                                    (dx * dx + dy * dy < 300 ? 20000 : 0) +
                                                    random() % 700);
                break;
            case Picture::Noise:
                row[x] = static_cast<std::uint16_t>(random());
                break;
            case Picture::TwelveBits:
                row[x] = static_cast<std::uint16_t>(random() % 4096);
                break;
            case Picture::Flat:
                row[x] = 1234;
                break;
            }
        }
        for (std::uint32_t x = width; x < width + 3; ++x)
            row[x] = static_cast<std::uint16_t>(60000 + x);
    }
    return image;
}

// The steps one after the other, each making its result.
std::unique_ptr<CKIPImage16Bit> StepByStep(const CKIPImage16Bit& image,
                                           const LeadingAdjustments& steps) {
    // Family gamma is applied only when it differs from 1, so the one-pass code must skip it in
    // the same case.
    auto result = InvertImage(&image);
    if (steps.familyGamma != 1)
        result = GammaCorrect(result.get(), steps.familyGamma);
    result = AutoLevel(result.get(), steps.levelsLow, steps.levelsHigh);
    result = AdjustBrightnessContrast(result.get(), steps.brightness, steps.contrast);
    return GammaCorrect(result.get(), steps.gamma);
}

void ExpectSameSamples(const CKIPImage16Bit& expected, const CKIPImage16Bit& actual) {
    ASSERT_EQ(expected.SampleCount(), actual.SampleCount());
    // An ASSERT in this helper stops at the first differing sample and names its index. Only the
    // helper returns, so the caller's SCOPED_TRACE tells which case failed.
    for (std::size_t i = 0; i < expected.SampleCount(); ++i)
        ASSERT_EQ(expected.GetPixels()[i], actual.GetPixels()[i]) << "sample " << i;
}

TEST(ComposedSteps, TheAdjustmentsInOnePassGiveTheSamplesOfTheStepsOneAfterTheOther) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The cases go past ordinary settings: the last values include 0, NaN and -1.0, and others
    // reach ±100 and 300. The one pass must match the chained steps at these extremes too.
    const LeadingAdjustments cases[] = {
        {1, 0.0075, 0.0025, 0, 0, 1},
        {0.7, 0.0075, 0.0025, 0, 0, 1},
        {1, 0.0075, 0.0025, 40, -20, 0.6},
        {0.7, 0.0075, 0.0025, -30, 60, 2.2},
        {1, 0.0075, 0.0025, 100, 300, 0},
        {0.7, 0.0075, 0.0025, -100, -100, nan},
        {1, 0, 0, 10, 10, 1.4},
        {1, 0.4, 0.5, 0, 0, 0.8}, // cuts meet: no stretch
        {0.7, 0.0075, 0.0025, 0, 0, -1.0},
    };
    for (Picture kind : {Picture::Radiograph, Picture::Noise, Picture::TwelveBits, Picture::Flat})
        for (const LeadingAdjustments& steps : cases) {
            SCOPED_TRACE(testing::Message() << "picture " << static_cast<int>(kind) << " gamma "
                                            << steps.gamma << " brightness " << steps.brightness);
            auto image = MakePicture(kind);
            // The chained result is computed from the untouched picture before AdjustInPlace
            // overwrites it.
            const auto expected = StepByStep(*image, steps);
            ASSERT_TRUE(AdjustInPlace(*image, steps));
            ExpectSameSamples(*expected, *image);
        }
    // Twelve significant bits: every step works to 4095.
    auto twelve = MakePicture(Picture::TwelveBits, 12);
    // With 12 significant bits, the in-place pass must match the chained steps and keep the
    // image's bit depth.
    const auto expected = StepByStep(*twelve, cases[3]);
    ASSERT_TRUE(AdjustInPlace(*twelve, cases[3]));
    ExpectSameSamples(*expected, *twelve);
    EXPECT_EQ(twelve->GetBits(), 12u);

    CKIPImage16Bit empty;
    // An image that was never created has nothing to adjust, and AdjustInPlace reports false.
    EXPECT_FALSE(AdjustInPlace(empty, cases[0]));
}

TEST(ComposedSteps, NormalisingIntoEightBitsGivesTheImageOfNormaliseThenConvert) {
    for (Picture kind : {Picture::Radiograph, Picture::Noise, Picture::TwelveBits, Picture::Flat})
        for (std::uint32_t bits : {16u, 12u, 9u}) {
            SCOPED_TRACE(testing::Message()
                         << "picture " << static_cast<int>(kind) << " bits " << bits);
            // At 9 bits, even the TwelveBits picture's samples, up to 4095, exceed the 511 that 9
            // bits hold.
            auto image = MakePicture(kind, bits);
            // Some samples above the significant bits, which count as the maximum.
            if (bits < 16)
                image->GetRow(3)[5] = 0xFFFF;
            const auto normalised = NormalizeImage(image.get());
            const auto expected = ConvertTo8Bit(normalised.get());
            const auto actual = NormalizeTo8Bit(*image);
            ASSERT_TRUE(expected && actual);
            // The 8-bit result keeps the 97 by 70 size and the 600 resolution. Only the first 97
            // samples of each stored row are compared.
            ASSERT_EQ(actual->GetWidth(), 97u);
            ASSERT_EQ(actual->GetHeight(), 70u);
            EXPECT_EQ(actual->GetResolutionX(), 600u);
            for (std::uint32_t y = 0; y < 70; ++y)
                for (std::uint32_t x = 0; x < 97; ++x)
                    ASSERT_EQ(expected->GetStoredRow(y)[x], actual->GetStoredRow(y)[x])
                        << "x " << x << " y " << y;
        }
    // A default-constructed image gives no 8-bit image.
    EXPECT_EQ(NormalizeTo8Bit(CKIPImage16Bit{}), nullptr);
}

} // namespace
