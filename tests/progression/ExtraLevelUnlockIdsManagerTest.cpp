/*
 * Checks how an entry's next level is drawn: at random from those not drawn yet, with the drawn
 * ones kept in a list per entry and saved to a file. Once the list covers the entry's levels, the
 * next draw starts a new list. The tests also cover the odds of repeated levels, entries with
 * nothing to draw and damaged files. The levels come from the global configuration, which the
 * fixture fills before each test.
 */
#include "progression/ExtraLevelUnlockIdsManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/core/Random.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

using qg::Files;
using qg::Json;

namespace {

class ExtraLevelUnlockIdsManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = std::make_shared<GameConfig>();
        auto entry = [](int id, std::vector<int> levels) {
            ExtraLevelItem item;
            item.id = id;
            item.levels = std::move(levels);
            return item;
        };
        // Each entry serves a case: two levels for a full cycle, one level for a cycle of a single
        // draw, a repeated level for the odds, and no levels for the fallback.
        config->ExtraLevel = {entry(1, {4, 7}), entry(2, {9}), entry(3, {3, 3, 5}), entry(4, {})};
        GameConst::gameConfig() = config;
        // The fixed seed makes the draws the same from run to run, so the counts in the odds test
        // do not vary.
        qg::Random::Seed(3);
    }
    Json File() const { return Json::parse(Files::ReadAllText(ExtraLevelUnlockIdsManager::SaveFilePath())); }

    qg::HeadlessHost host;
    ExtraLevelUnlockIdsManager& ids = ExtraLevelUnlockIdsManager::Instance();
};

TEST_F(ExtraLevelUnlockIdsManagerTest, EachLevelIsDrawnOncePerCycleAndTheNextCycleStartsAfresh) {
    EXPECT_EQ(ExtraLevelUnlockIdsManager::SaveFilePath(), host.dataDir() / "IdListData.json");
    const int first = ids.GetNewLevel(1);
    const int second = ids.GetNewLevel(1);
    // Either order is right, so the pair is compared as a set. GetList then has to give the order
    // in which they were drawn.
    EXPECT_EQ(std::set<int>({first, second}), std::set<int>({4, 7}));
    EXPECT_EQ(ids.GetList(1), std::vector<int>({first, second}));
    // The third draw starts a new cycle: the file then holds only that level for the entry.
    const int third = ids.GetNewLevel(1);
    EXPECT_TRUE(third == 4 || third == 7);
    EXPECT_EQ(File().dump(), Json::parse(R"({"dataList":[{"id":1,"list":[)" + std::to_string(third) + "]}]}").dump());

    // Entries keep separate lists; a single-level entry always draws its level.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ids.GetNewLevel(2), 9);
    EXPECT_EQ(ids.GetList(1), std::vector<int>{third});
    EXPECT_EQ(ids.GetList(2), std::vector<int>{9});
    EXPECT_EQ(ids.GetAllIds(), std::vector<int>({1, 2}));

    // The lists are read back in a new run.
    ids.LoadData();
    EXPECT_EQ(ids.GetList(1), std::vector<int>{third});
}

TEST_F(ExtraLevelUnlockIdsManagerTest, RepeatedLevelsWeighOnlyInACycleFirstDraw) {
    std::map<int, int> fresh, cycleStart;
    for (int run = 0; run < 300; ++run) {
        // Without this, the entry would carry on from the previous round's list and the next draw
        // would not be a fresh one.
        ids.ResetAllData();
        ++fresh[ids.GetNewLevel(3)];  // neither drawn: 3 and 5 alike
        ids.GetNewLevel(3);           // the other one
        ++cycleStart[ids.GetNewLevel(3)];  // a new cycle over [3, 3, 5]: 3 twice as likely
    }
    // Half of 300 rounds is 150, and two in three is 200. Such counts have a standard deviation of
    // about 8 to 9, so 40 is a wide margin.
    EXPECT_NEAR(fresh[3], 150, 40);
    EXPECT_NEAR(cycleStart[3], 200, 40);
}

TEST_F(ExtraLevelUnlockIdsManagerTest, AnEntryWithoutLevelsOrAnUnknownIdPlaysLevelOneAndRecordsNothing) {
    ids.ResetAllData();
    EXPECT_EQ(ids.GetNewLevel(4), 1);
    EXPECT_EQ(ids.GetNewLevel(99), 1);
    EXPECT_FALSE(ids.HasList(4));
    EXPECT_FALSE(ids.HasList(99));
    // No level was recorded, so no save was due, and the reset has not left a file either.
    EXPECT_FALSE(Files::Exists(ExtraLevelUnlockIdsManager::SaveFilePath()));
}

TEST_F(ExtraLevelUnlockIdsManagerTest, ALaterPairOfAnIdWinsAndADamagedFileIsKeptAside) {
    const auto path = ExtraLevelUnlockIdsManager::SaveFilePath();
    ASSERT_TRUE(Files::WriteAllText(path, R"({"dataList":[{"id":1,"list":[4]},{"id":1,"list":[7]}]})"));
    ids.LoadData();
    EXPECT_EQ(ids.GetList(1), std::vector<int>{7});
    // Had the two lists been joined into 4 and 7, the cycle would be complete and this draw could
    // give either level.
    EXPECT_EQ(ids.GetNewLevel(1), 4);  // 7 was drawn: 4 is left

    ASSERT_TRUE(Files::WriteAllText(path, R"({"dataList":[{"id":1,"list":"many"}]})"));
    ids.LoadData();
    // The list held in memory goes too: after a failed load nothing of the earlier state is left.
    EXPECT_FALSE(ids.HasList(1));
    EXPECT_FALSE(Files::Exists(path));
    auto aside = path;
    aside += ".corrupt";
    EXPECT_EQ(Files::ReadAllText(aside), R"({"dataList":[{"id":1,"list":"many"}]})");
    ids.GetNewLevel(2);
    EXPECT_EQ(Files::ReadAllText(aside), R"({"dataList":[{"id":1,"list":"many"}]})");  // the draw wrote beside it
    EXPECT_EQ(ids.GetList(2), std::vector<int>{9});
}

} // namespace
