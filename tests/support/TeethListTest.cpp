/*
 * Checks that ParseTeethList turns tooth numbers 1 to 32 and letters A to T, in either case and
 * with spaces, into bits of two masks, that TeethListText writes them back in order, and that
 * refused text leaves both masks as they were.
 */
#include <gtest/gtest.h>

#include "support/TeethList.h"

TEST(TeethList, ReadsNumbersAndLettersAsTheExportsTakeThem) {
    std::uint32_t permanent = 7, primary = 7;
    ASSERT_TRUE(ParseTeethList("8, 9,a ,T,32", permanent, primary));
    // Tooth n is bit n-1: 8 is bit 7 and 32 is bit 31; a is bit 0 and T is bit 19.
    EXPECT_EQ(permanent, (1u << 7) | (1u << 8) | (1u << 31));
    EXPECT_EQ(primary, 1u | (1u << 19));
    EXPECT_EQ(TeethListText(permanent, primary), "8, 9, 32, A, T");
    ASSERT_TRUE(ParseTeethList("", permanent, primary));
    EXPECT_EQ(permanent, 0u);
    EXPECT_EQ(primary, 0u);
    EXPECT_EQ(TeethListText(0, 0), "");
}

TEST(TeethList, RefusesWhatIsNoToothAndKeepsTheMasks) {
    for (const char* text : {"0", "33", "U", "8,,9", "8,", ",8", "1a", "999", "-1", "8;9"}) {
        std::uint32_t permanent = 5, primary = 6;
        EXPECT_FALSE(ParseTeethList(text, permanent, primary)) << text;
        EXPECT_EQ(permanent, 5u) << text;
        EXPECT_EQ(primary, 6u) << text;
    }
}
