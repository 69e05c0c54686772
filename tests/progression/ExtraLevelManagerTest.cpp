/*
 * Checks two card lists: opened cards, which are saved to a JSON file and read back, and locked
 * cards, which are built from the configuration and from photo pools. Building and replacing
 * locked cards is asynchronous, so fake pools hold each request open until the test answers it and
 * runs a few frames to let the waiting code go on. That lets the tests look at the state in
 * between, such as a placeholder card. The manager is one shared object, so its lists are reset
 * before each test.
 */
#include "progression/ExtraLevelManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/host/HeadlessHost.h"
#include "platform/storage/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using qg::Files;
using qg::Json;

namespace {

class ExtraLevelManagerTest : public ::testing::Test {
protected:
    // The manager lives for the whole run; each test reads its own data folder.
    void SetUp() override {
        // Reload drops the opened cards an earlier test left in memory and reads from this host's
        // folder. The selection and the locked cards are cleared separately.
        extra.Reload();
        extra.SelectExtraLevelUIItem.reset();
        extra._allLockItem.clear();
    }
    std::filesystem::path File() const { return host.dataDir() / "extra_level_data.json"; }

    // The index starts at -1, which marks a card without a place in the saved list. AddItem sets
    // it to the card's position.
    static std::shared_ptr<ExtraLevelUIItem> Card(int configId, int level, Json photo = ExtraLevelUIItem::EmptyPhotoItem()) {
        return std::make_shared<ExtraLevelUIItem>(-1, configId, true, "coin", "girls", 200, level, std::move(photo), false);
    }

    qg::HeadlessHost host;
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
};

// Builds a photo in the same shape as the saved record. The tests tell photos apart by id, and 0
// is left to the empty photo.
Json PoolPhoto(const std::string& tag, int id) {
    return Json::parse(R"({"type":")" + tag + R"(","imageInfoDetail":{"imageInfo":{"id":)" + std::to_string(id) +
                       R"(,"l":"L","s":"S","v":"","hid":"h"},"timeDate":""}})");
}
int IdOf(const Json& photo) { return photo["imageInfoDetail"]["imageInfo"]["id"].get<int>(); }

// Photo pools whose answers the test gives: the pool requests and the draws are recorded and
// wait until answered.
struct FakePools {
    struct Request {
        std::string tag;
        int count = 0;
        qg::TaskCompletionSource<std::vector<Json>> answer;
    };
    struct Draw {
        std::string tag;
        std::vector<Json> excluded;
        qg::TaskCompletionSource<std::optional<Json>> answer;
    };
    // Requests and draws are kept in call order, so requests[1] is the second call. The shared
    // pointers keep each one at its address while the vector grows.
    std::vector<std::shared_ptr<Request>> requests;
    std::vector<std::shared_ptr<Draw>> draws;

    void Link() {
        // The task is returned unanswered, so the manager stays suspended on it until the test
        // calls SetResult or SetException. The lambda captures this, so the FakePools object has
        // to outlive any call through the link.
        ExtraLevelManager::Links().PhotoItems.Wire([this](std::string tag, int count) {
            auto request = std::make_shared<Request>();
            request->tag = std::move(tag);
            request->count = count;
            requests.push_back(request);
            return request->answer.GetTask();
        });
        ExtraLevelManager::Links().PhotoExcept.Wire([this](std::string tag, std::vector<Json> excluded) {
            auto draw = std::make_shared<Draw>();
            draw->tag = std::move(tag);
            draw->excluded = std::move(excluded);
            draws.push_back(draw);
            return draw->answer.GetTask();
        });
    }
};

class ExtraLevelLockedCardsTest : public ExtraLevelManagerTest {
protected:
    void SetUp() override {
        ExtraLevelManagerTest::SetUp();
        auto config = std::make_shared<GameConfig>();
        // The values are id, type, levels, use, tag and number of cards. Entries 1 and 3 share the
        // tag beach, so their 2 and 3 cards come from one request for 5. Entry 4 wants 0 cards.
        config->ExtraLevel = {{1, "buy", {4, 5}, 0, "beach", 2, {}},
                              {2, "coin", {9}, 300, "city", 2, {}},
                              {3, "ad", {6}, 1, "beach", 3, {}},
                              {4, "diamond", {7}, 5, "snow", 0, {}}};
        GameConst::gameConfig() = config;
        pools.Link();
    }
    // Lets the loop resume code that waits on an answered task. Checks on the outcome belong after
    // it.
    void Pump() { host.loop().RunFrames(2); }
    // Builds the list with beach photos 1..5 and one city photo (the second city card has none).
    void Build() {
        // Needs an empty request list, because the answers are given by position. The second tag
        // is requested after the first is answered, so the answers go in turn with frames between
        // them. A failed ASSERT leaves just this function, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        qg::Task<void> build = extra.InitAllLockItem();
        ASSERT_EQ(pools.requests.size(), 1u);
        pools.requests[0]->answer.SetResult(std::vector<Json>{PoolPhoto("beach", 1), PoolPhoto("beach", 2), PoolPhoto("beach", 3),
                                                              PoolPhoto("beach", 4), PoolPhoto("beach", 5)});
        Pump();
        ASSERT_EQ(pools.requests.size(), 2u);
        pools.requests[1]->answer.SetResult(std::vector<Json>{PoolPhoto("city", 11)});
        Pump();
        ASSERT_TRUE(build.IsCompleted());
        ASSERT_FALSE(build.IsFaulted());
    }
    FakePools pools;
};

TEST_F(ExtraLevelLockedCardsTest, OnePoolRequestPerTagAndThePhotosSharedOutInConfigurationOrder) {
    ASSERT_NO_FATAL_FAILURE(Build());
    EXPECT_EQ(pools.requests[0]->tag, "beach");
    EXPECT_EQ(pools.requests[0]->count, 5);  // entries 1 and 3 together
    EXPECT_EQ(pools.requests[1]->tag, "city");
    EXPECT_EQ(pools.requests[1]->count, 2);
    EXPECT_EQ(pools.requests.size(), 2u);  // an entry of no cards asks for nothing

    ASSERT_EQ(extra._allLockItem.size(), 7u);
    const int configIds[] = {1, 1, 2, 2, 3, 3, 3};
    // Photos of a tag are dealt out across its entries: beach 1 and 2 go to entry 1, then 3, 4 and
    // 5 to entry 3. City gave one photo for two cards, so the second card takes the empty photo
    // with id 0.
    const int photoIds[] = {1, 2, 11, 0, 3, 4, 5};
    for (std::size_t i = 0; i < 7; ++i) {
        const auto& card = extra._allLockItem[i];
        EXPECT_EQ(card->configId, configIds[i]) << i;
        EXPECT_EQ(IdOf(card->photoItem), photoIds[i]) << i;
        EXPECT_EQ(card->index, -1);
        EXPECT_FALSE(card->isUnlock);
        EXPECT_EQ(card->level, 0);
    }
    EXPECT_EQ(extra._allLockItem[2]->type, "coin");
    EXPECT_EQ(extra._allLockItem[2]->use, 300);
    EXPECT_EQ(extra._allLockItem[3]->photoItem, ExtraLevelUIItem::EmptyPhotoItem());
}

TEST_F(ExtraLevelLockedCardsTest, APlayedLockedCardIsReplacedByAPlaceholderThenByAFreshCardOfItsEntry) {
    ASSERT_NO_FATAL_FAILURE(Build());
    const auto played = extra._allLockItem[1];
    played->level = 5;
    // The placeholder is put in before the call first waits, so the checks below need no frames.
    qg::Task<void> update = extra.UpdateAllLockItem(played);
    // The placeholder has the empty photo but keeps the entry and level of the played card, so
    // slot 1 stays filled while the draw is open.
    const auto placeholder = extra._allLockItem[1];
    EXPECT_NE(placeholder, played);
    EXPECT_EQ(IdOf(placeholder->photoItem), 0);
    EXPECT_EQ(placeholder->configId, 1);
    EXPECT_EQ(placeholder->level, 5);
    ASSERT_EQ(pools.draws.size(), 1u);
    EXPECT_EQ(pools.draws[0]->tag, "beach");
    std::vector<int> excluded;
    for (const Json& photo : pools.draws[0]->excluded) excluded.push_back(IdOf(photo));
    // Photo 2 is not excluded, since its card is the one being replaced. City photo 11 is absent
    // because it has another tag.
    EXPECT_EQ(excluded, std::vector<int>({1, 3, 4, 5}));  // the other beach cards' photos

    pools.draws[0]->answer.SetResult(std::optional<Json>(PoolPhoto("beach", 6)));
    Pump();
    ASSERT_TRUE(update.IsCompleted());
    ASSERT_EQ(extra._allLockItem.size(), 7u);
    // The fresh card takes slot 1 again, so the order of the list holds, and it carries on level 5
    // from the played card.
    const auto fresh = extra._allLockItem[1];
    EXPECT_EQ(IdOf(fresh->photoItem), 6);
    EXPECT_EQ(fresh->configId, 1);
    EXPECT_EQ(fresh->level, 5);
    EXPECT_FALSE(fresh->isUnlock);

    // A saved card leaves the list as it is; so does a rebuild while a draw is pending, after
    // which the fresh card goes at the end.
    auto saved = Card(1, 4);
    extra.AddItem(saved);
    // This copies pointers, so the comparison below also shows that no card object was exchanged.
    const auto before = extra._allLockItem;
    extra.UpdateAllLockItem(saved).Forget();
    EXPECT_EQ(extra._allLockItem, before);
    EXPECT_EQ(pools.draws.size(), 1u);

    extra.UpdateAllLockItem(extra._allLockItem[0]).Forget();
    extra._allLockItem.erase(extra._allLockItem.begin());  // the placeholder went with a rebuild
    // With its placeholder gone, this draw has no slot to fill. The 6 cards left become 7, and the
    // card with photo 7 lands at index 6.
    pools.draws[1]->answer.SetResult(std::optional<Json>(PoolPhoto("beach", 7)));
    Pump();
    ASSERT_EQ(extra._allLockItem.size(), 7u);
    EXPECT_EQ(IdOf(extra._allLockItem[6]->photoItem), 7);
}

TEST_F(ExtraLevelLockedCardsTest, AFailedPoolRequestLeavesNoLockedCards) {
    qg::Task<void> build = extra.InitAllLockItem();
    EXPECT_EQ(extra.InitAllLockItem().IsCompleted(), false);
    EXPECT_EQ(pools.requests.size(), 1u);  // a second call shares the running build
    pools.requests[0]->answer.SetException(std::make_exception_ptr(std::runtime_error("offline")));
    Pump();
    // The build completes on a failure as well, so code that waits for it is not left hanging.
    ASSERT_TRUE(build.IsCompleted());
    EXPECT_TRUE(extra._allLockItem.empty());

    // A draw that fails keeps the placeholder.
    pools.requests.clear();
    // A failed build does not stand in the way of the next one: this call sends new requests. The
    // recorded ones were cleared because Build counts from zero.
    ASSERT_NO_FATAL_FAILURE(Build());
    extra.UpdateAllLockItem(extra._allLockItem[0]).Forget();
    pools.draws[0]->answer.SetException(std::make_exception_ptr(std::runtime_error("offline")));
    Pump();
    EXPECT_EQ(IdOf(extra._allLockItem[0]->photoItem), 0);
}

TEST_F(ExtraLevelManagerTest, OpenedCardsAreSavedInOrderAndReadBack) {
    EXPECT_EQ(ExtraLevelManager::SavePath(), File());
    EXPECT_TRUE(extra.GetAllUnlockItems().empty());

    const Json photo = Json::parse(R"({"type":"girls","imageInfoDetail":{"imageInfo":)"
                                   R"({"id":42,"l":"L","s":"S","v":"V","hid":"h"},"timeDate":"2026-05-10 21:30:00"}})");
    auto first = Card(3, 17, photo);
    auto second = Card(4, 0);
    extra.AddItem(first);
    extra.AddItem(second);
    // A null card is skipped. The reload below finds two cards, not three.
    extra.AddItem(nullptr);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(second->index, 1);

    // A card without a photo is written with the empty photo record; keys in declaration order.
    const Json file = Json::parse(Files::ReadAllText(File()));
    // Comparing the dumped text checks the order of the keys along with the values.
    EXPECT_EQ(file["items"][1].dump(),
              R"({"index":1,"configId":4,"isUnlock":true,"type":"coin","tag":"girls","use":200,"level":0,)"
              R"("photoItem":{"type":"","imageInfoDetail":{"imageInfo":{"id":0,"l":"","s":"","v":"","hid":""},)"
              R"("timeDate":""}},"isGet":false})");

    // Cards are shared: a change made through one holder is what the others see.
    extra.GetAllUnlockItems()[0]->isGet = true;
    EXPECT_TRUE(first->isGet);

    auto replacement = Card(3, 21);
    // With two cards the valid positions are 0 and 1. A position outside them, or a null card, is
    // refused with false.
    EXPECT_FALSE(extra.UpdateItem(2, replacement));
    EXPECT_FALSE(extra.UpdateItem(-1, replacement));
    EXPECT_FALSE(extra.UpdateItem(0, nullptr));
    first->isGet = true;
    // Slot 1 now holds the same object as slot 0, and the list is saved. The call does not
    // renumber the card, so its index stays 0 in both places.
    EXPECT_TRUE(extra.UpdateItem(1, first));

    extra.Reload();
    auto saved = extra.GetAllUnlockItems();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_NE(saved[0], first);  // fresh objects from the file
    EXPECT_EQ(saved[0]->configId, 3);
    EXPECT_EQ(saved[0]->level, 17);
    EXPECT_EQ(saved[0]->photoItem, photo);
    EXPECT_EQ(saved[1]->index, 0);  // the same card saved twice keeps the index it was given
    EXPECT_TRUE(saved[1]->isGet);
}

TEST_F(ExtraLevelManagerTest, AFileThatCannotBeUsedGivesNoCardsAndIsKeptAside) {
    const std::filesystem::path aside = File().string() + ".corrupt";
    // These are text that is no JSON, a file cut short, a field of the wrong type, and items that
    // are no list. In the second case one whole card comes before the cut, yet it is not rescued.
    const char* cases[] = {"not json", R"({"items":[{"index":0,"configId":3},{"ind)", R"({"items":[{"index":"zero"}]})",
                           R"({"items":7})"};
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(Files::WriteAllText(File(), text));
        extra.Reload();
        EXPECT_TRUE(extra.GetAllUnlockItems().empty());
        // The damaged file is moved, not copied, and replaces the one set aside in the round
        // before.
        EXPECT_FALSE(Files::Exists(File()));
        EXPECT_EQ(Files::ReadAllText(aside), text);
    }
    // The next change writes a fresh file and leaves the damaged one as it was.
    extra.AddItem(Card(5, 2));
    extra.Reload();
    EXPECT_EQ(extra.GetAllUnlockItems().size(), 1u);
    EXPECT_EQ(Files::ReadAllText(aside), R"({"items":7})");

    // A null item is dropped and absent fields take their defaults, such as -1 for the index, so
    // gaps like these do not make a file unusable.
    ASSERT_TRUE(Files::WriteAllText(File(), R"({"items":[null,{"configId":9}]})"));
    extra.Reload();
    ASSERT_EQ(extra.GetAllUnlockItems().size(), 1u);
    EXPECT_EQ(extra.GetAllUnlockItems()[0]->configId, 9);
    EXPECT_EQ(extra.GetAllUnlockItems()[0]->index, -1);
}

TEST_F(ExtraLevelManagerTest, ConfigurationEntriesAreFoundByIdOrReadEmpty) {
    EXPECT_EQ(extra.GetConfigInfoById(3).id, 0);  // no configuration yet
    EXPECT_TRUE(extra.GetExtraResultAwards(3).empty());

    auto config = std::make_shared<GameConfig>();
    // Both entries have id 3, to show that the first in order is found: girls with the coin award,
    // not other with the diamond.
    config->ExtraLevel = {{3, "coin", {5, 6}, 100, "girls", 2, {{"coin", 50}}},
                          {3, "ad", {}, 0, "other", 1, {{"diamond", 1}}}};
    GameConst::gameConfig() = config;
    EXPECT_EQ(extra.GetConfigInfoById(3).tag, "girls");
    ASSERT_EQ(extra.GetExtraResultAwards(3).size(), 1u);
    EXPECT_EQ(extra.GetExtraResultAwards(3)[0].type, "coin");
    // An unknown id gives an empty entry instead of an error. Its id of 0 is how a caller can
    // tell.
    const ExtraLevelItem none = extra.GetConfigInfoById(8);
    EXPECT_EQ(none.id, 0);
    EXPECT_TRUE(none.tag.empty() && none.levels.empty() && none.awards.empty());
}

} // namespace
