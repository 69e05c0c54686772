#include "platform/render/ScaledCopies.h"

#include <gtest/gtest.h>

using namespace qg;

namespace {

ScaledCopies::Key Sized(int width, int height) { return {0, 0, 64, 48, width, height, 0}; }

} // namespace

// A copy is wanted on the second draw at a size, found until it is the least recently used
// beyond the limit, and forgotten with everything else by Clear.
TEST(ScaledCopiesTest, SecondDrawAtASizeAsksForACopyKeptByRecentUse) {
    ScaledCopies copies;
    EXPECT_FALSE(copies.NoteMiss(Sized(10, 10)));
    EXPECT_FALSE(copies.NoteMiss(Sized(10, 11)));  // another size, another count
    EXPECT_FALSE(copies.NoteMiss({1, 0, 63, 48, 10, 10, 0}));  // another part of the texture
    EXPECT_FALSE(copies.NoteMiss({0, 0, 64, 48, 10, 10, 1}));  // another pixel format
    EXPECT_TRUE(copies.NoteMiss(Sized(10, 10)));
    EXPECT_EQ(copies.Find(Sized(10, 10)), nullptr);
    copies.Keep(Sized(10, 10), Texture{});
    EXPECT_NE(copies.Find(Sized(10, 10)), nullptr);
    EXPECT_EQ(copies.Find(Sized(10, 11)), nullptr);

    // Sizes seen once are forgotten oldest first.
    for (int i = 0; i < static_cast<int>(ScaledCopies::kMaxCandidates); ++i) copies.NoteMiss(Sized(100 + i, 1));
    EXPECT_FALSE(copies.NoteMiss(Sized(10, 11)));

    // The least recently used copy goes beyond the limit; finding one makes it recent.
    for (int i = 1; i < static_cast<int>(ScaledCopies::kMaxCopies); ++i) copies.Keep(Sized(20 + i, 1), Texture{});
    EXPECT_EQ(copies.size(), ScaledCopies::kMaxCopies);
    EXPECT_NE(copies.Find(Sized(10, 10)), nullptr);
    copies.Keep(Sized(50, 1), Texture{});
    EXPECT_EQ(copies.size(), ScaledCopies::kMaxCopies);
    EXPECT_NE(copies.Find(Sized(10, 10)), nullptr);
    EXPECT_EQ(copies.Find(Sized(21, 1)), nullptr);

    copies.Clear();
    EXPECT_EQ(copies.size(), 0u);
    EXPECT_EQ(copies.Find(Sized(10, 10)), nullptr);
    EXPECT_FALSE(copies.NoteMiss(Sized(10, 10)));
}
