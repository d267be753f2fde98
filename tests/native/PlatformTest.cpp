/*
 * Tests the platform layer's pieces in isolation: zero-filled global memory blocks, the virtual
 * clock, the translator's branch order, thread joining and 16-bit bitmap round trips. Each test
 * builds and frees its own objects, so no state passes between tests.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/Bitmap16.h"
#include "platform/Clock.h"
#include "platform/GlobalMemory.h"
#include "platform/Thread.h"
#include "plugin/Translator.h"

TEST(GlobalMemory, ZeroFilledLockableBlocks) {
    EXPECT_EQ(platform::GlobalAllocZeroed(0), nullptr);
    // A zero-byte request returns null. A real request is locked, checked, written, unlocked and
    // then freed, and the block is unlocked before it is freed.
    platform::GlobalHandle block = platform::GlobalAllocZeroed(40);
    ASSERT_NE(block, nullptr);
    // The block may be larger than requested, so only a lower bound is checked.
    EXPECT_GE(platform::GlobalBlockSize(block), 40u);
    auto* bytes = static_cast<unsigned char*>(platform::GlobalLockBlock(block));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(bytes[i], 0);
    // Writing all 40 requested bytes while the block is locked shows that the whole request is
    // usable, not just readable.
    std::memset(bytes, 0xAB, 40);
    platform::GlobalUnlockBlock(block);
    platform::GlobalFreeBlock(block);
}

TEST(VirtualClock, SleepAdvancesVirtualTimeOnly) {
    platform::VirtualClock clock;
    // 600000 ms is ten minutes. Sleeping only moves the virtual count, so Milliseconds reads
    // exactly that amount and UtcNow's minute field reads 10 in year 2000.
    clock.Sleep(600000);
    EXPECT_EQ(clock.Milliseconds(), 600000u);
    platform::SystemTime time = clock.UtcNow();
    EXPECT_EQ(time.year, 2000u);
    EXPECT_EQ(time.minute, 10u);
}

namespace {
// The host callback answers with an empty string for any text starting with 'R' and with "Fehler"
// otherwise. The snprintf is bounded by the caller's size.
void SED_CALL GermanForFailedOnly(const char* text, char* out, int size) {
    std::snprintf(out, static_cast<std::size_t>(size), "%s", text[0] == 'R' ? "" : "Fehler");
}
} // namespace

TEST(Translator, BranchesInOrder) {
    Translator translator;
    EXPECT_EQ(translator.Translate("Ready"), "Ready");
    EXPECT_EQ(translator.Language(), "American_English");
    // Once the table has an entry, it is used ahead of the untranslated text.
    translator.AddTableEntry("Ready", "Bereit");
    EXPECT_EQ(translator.Translate("Ready"), "Bereit");
    translator.SetPseudoTranslation(true);
    // Pseudo translation wins over the table and replaces each character: the five letters of
    // "Ready" give five x's.
    EXPECT_EQ(translator.Translate("Ready"), "xxxxx");
    EXPECT_EQ(translator.Translate(""), "");
    // The host's callback comes first; an empty answer keeps the text.
    translator.SetPseudoTranslation(false);
    translator.SetCallback(&GermanForFailedOnly);
    // The callback's empty answer keeps "Ready" even though the table still maps it to "Bereit",
    // so a callback result is taken in place of the table lookup.
    EXPECT_EQ(translator.Translate("Ready"), "Ready");
    EXPECT_EQ(translator.Translate("Failed"), "Fehler");
}

TEST(Thread, RunsTheBodyAndJoinsOnDestruction) {
    int runs = 0;
    {
        // The inner scope ends with the Thread's destruction, which joins, so the body has run
        // before runs is checked.
        platform::Thread worker([&] { ++runs; }, platform::ThreadPriority::TimeCritical);
    }
    EXPECT_EQ(runs, 1);
    platform::Thread worker([&] { ++runs; }, platform::ThreadPriority::Normal);
    worker.Join();
    // A second Join on an already joined thread returns without effect.
    worker.Join();
    EXPECT_EQ(runs, 2);
}

// The enhancement library's result comes back sample for sample: bit 15 too,
// which reading the bitmap as 5-5-5 colours would lose.
TEST(Bitmap16, EverySampleSurvivesTheRoundTrip) {
    // The rows are four samples apart while the bitmap is three wide. 0x8000, 0xFFFF, 0x8001 and
    // the two fourth-column values carry bit 15.
    const std::uint16_t rows[2][4] = {{0x0000, 0x8000, 0xFFFF, 0xAAAA},
                                      {0x7FFF, 0x0001, 0x8001, 0xBBBB}};
    platform::BitmapHandle bitmap = platform::CreateDibSection16(3, 2, 100, 200, &rows[0][0], 4);
    ASSERT_NE(bitmap, nullptr);
    platform::BitmapFormat format;
    ASSERT_TRUE(platform::QueryBitmap(bitmap, format));
    EXPECT_EQ(format.width, 3);
    EXPECT_EQ(format.height, 2);
    EXPECT_EQ(format.bitsPerPixel, 16);
    std::uint16_t read[2][4] = {};
    ASSERT_TRUE(platform::ReadBitmap16(bitmap, 3, 2, &read[0][0]));
    // Only the three real columns of each row are compared.
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(read[row][column], rows[row][column]) << row << ", " << column;
    EXPECT_FALSE(platform::ReadBitmap16(bitmap, 4, 2, &read[0][0])); // not its size
    platform::DeleteBitmap(bitmap);
}
