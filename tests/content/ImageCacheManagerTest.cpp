/*
 * Exercises the static byte cache: which entry leaves when a fifty-first key arrives, and what
 * adding, reading and removing a key do to the order and the count. The cache is shared by the
 * whole process, so the fixture empties it before and after each test. Each eviction case refills
 * it to capacity, applies one touch, adds one more key and then looks at which entry is gone.
 */
#include "content/ImageCacheManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

ImageCacheManager::Bytes BytesOf(const std::string& s) { return {s.begin(), s.end()}; }

class ImageCacheManagerTest : public testing::Test {
protected:
    void SetUp() override { ImageCacheManager::Clear(); }
    void TearDown() override { ImageCacheManager::Clear(); }
    // Fills the cache with "k1" (least recent) to "k50" (most recent).
    static void Fill() {
        for (std::size_t i = 1; i <= ImageCacheManager::MaxCapacity; ++i) ImageCacheManager::Add("k" + std::to_string(i), BytesOf("v"));
    }
};

} // namespace

TEST_F(ImageCacheManagerTest, EvictsTheLeastRecentlyUsedEntryOnceFiftyAreHeld) {
    struct Case {
        const char* name;
        void (*touch)();
        const char* gone;
        std::vector<const char*> kept;
    } cases[] = {
        {"untouched", [] {}, "k1", {"k2", "k30"}},
        {"a read makes an entry the most recent", [] { (void)ImageCacheManager::Get("k1"); }, "k2", {"k1", "k3"}},
        {"new bytes make an entry the most recent", [] { ImageCacheManager::Add("k1", BytesOf("new")); }, "k2", {"k1", "k3"}},
        {"empty bytes are ignored", [] { ImageCacheManager::Add("k1", {}); }, "k1", {"k2"}},
        {"a removed entry frees its place", [] { ImageCacheManager::Remove("k30"); }, "k30", {"k1", "k2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageCacheManager::Clear();
        Fill();
        c.touch();
        // With "k30" removed 49 entries are held, so this add evicts nobody and "k1" stays. In the
        // other cases it is the fifty-first key and pushes one out.
        ImageCacheManager::Add("k51", BytesOf("51"));
        EXPECT_EQ(ImageCacheManager::Count(), ImageCacheManager::MaxCapacity);
        EXPECT_FALSE(ImageCacheManager::Contains(c.gone));
        EXPECT_EQ(ImageCacheManager::Get("k51"), BytesOf("51"));
        for (const char* kept : c.kept) EXPECT_TRUE(ImageCacheManager::Contains(kept)) << kept;
    }
}

TEST_F(ImageCacheManagerTest, AddReplacesBytesAndRemoveReportsWhetherThereWasAnEntry) {
    ImageCacheManager::Add("a", BytesOf("old"));
    ImageCacheManager::Add("a", BytesOf("new"));
    ImageCacheManager::Add("empty", {});
    EXPECT_EQ(ImageCacheManager::Get("a"), BytesOf("new"));
    // The second add of "a" replaced the first and the empty add left no entry, so one remains.
    EXPECT_EQ(ImageCacheManager::Count(), 1u);
    EXPECT_TRUE(ImageCacheManager::Remove("a"));
    EXPECT_FALSE(ImageCacheManager::Remove("a"));
    EXPECT_EQ(ImageCacheManager::Get("a"), std::nullopt);
}
