/*
 * Checks how configuration text becomes a GameConfig, first with small made-up documents and then
 * with the one that ships with the game. The first group wraps a few members around a minimal set
 * of levels, so that a failure can only come from the members under test. The second group parses
 * the shipped text once, shares the result, and checks rules that parsing alone does not enforce:
 * maps that fit the board, texts in each language column, and records that refer to one another.
 */
#include "app/GameConfig.h"

#include "platform/core/LogCapture.h"
#include "platform/media/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The least a configuration needs: one level record and one map in pool a0.
const std::string kLevels =
    R"("game_config":{"basic_level":{"a0":[{"level_config":[{"data":{"0":[0,0,1,0]}}],"cards_type":[1]}]},)"
    R"("manul_level":[{"map":[0,0,0]}]})";

// Takes bare members without outer braces and puts them after the levels. The comma is added only
// when there are members: an empty argument gives a document with just the levels, and
// "GameId":100 gives one with the levels followed by that number.
std::string Doc(const std::string& members) {
    return "{" + kLevels + (members.empty() ? "" : "," + members) + "}";
}

// Letter case is ignored at the top level and inside nested records: "MED" fills med and
// "REMOVENUM" fills removeNum. The unknown "somethingNew" is skipped together with its nested
// array, and "code" does no harm as long as the levels are present.
TEST(GameConfigTest, KeysBindIgnoringLetterCaseAndUnknownKeysAreIgnored) {
    auto config = GameConfig::Parse(
        Doc(R"("gameid":100,"openstory":1,"INITCOIN":250.5,"initgirdnum":7,"Ads_Config":{"MED":1,"add":8},)"
            R"("toolinitnum":{"REMOVENUM":2},"somethingNew":{"x":[1,2]},"code":0)"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->GameId, 100);
    EXPECT_EQ(config->OpenStory, 1);
    EXPECT_FLOAT_EQ(config->InitCoin, 250.5f);
    EXPECT_EQ(config->InitGirdNum, 7);
    EXPECT_EQ(config->ads_config.med, 1);
    EXPECT_EQ(config->ads_config.add, 8);
    EXPECT_EQ(config->ToolInitNum.removeNum, 2);
    EXPECT_TRUE(config->FirstTex.empty());
}

// Absence is no error: numbers read as 0, and texts, lists and maps as empty. Code that uses a
// configuration can therefore not tell a missing number from a written 0.
TEST(GameConfigTest, MissingKeysAndRecordsReadAsEmptyValues) {
    auto config = GameConfig::Parse(Doc(""));
    ASSERT_NE(config, nullptr);
    // A new player starts on the board page with no coins.
    EXPECT_EQ(config->OpenStory, 0);
    EXPECT_EQ(config->InitCoin, 0.0f);
    EXPECT_EQ(config->GameId, 0);
    EXPECT_EQ(config->ads_config.med, 0);
    EXPECT_EQ(config->ads_config.open_cold, 0);
    EXPECT_TRUE(config->ads_config.merge.empty());
    EXPECT_TRUE(config->ads_config.type_config.int_.empty());
    EXPECT_TRUE(config->PiggyBankInfo.quota.empty());
    EXPECT_TRUE(config->content_config.character.empty());
    EXPECT_TRUE(config->game_config.auto_level.map.empty());
    EXPECT_TRUE(config->Language.empty());
    EXPECT_TRUE(config->tpDic.empty());
}

// Covers members whose form in the text differs from a plain field, or needs care to keep.
TEST(GameConfigTest, FormatSpecificMembersBind) {
    auto config = GameConfig::Parse(Doc(
        R"("ads_config":{"type_config":{"reward":"r1","int":"i1","open":"o1","intThenReward":"t1"},"merge":[30,20]},)"
        R"("tpDic":{"b":"https://x/b.png","a":"https://x/a.png"},)"
        R"("wallpackInfo":{"amt":6,"tags":[{"tagname":"sea","amt":12}]},"finishre":{"reward2int":[3]},)"
        R"("CoinStoreInfo":[{"BuyInfo":{"GainType":10001,"nums":"120","price":"$0.99"}}],)"
        R"("Language":[{"key":"Level ","en":"Level ","zh_hant":"x"}],)"
        R"("DownloadFinish":{"coin":[2.5,3]},"PMDInfo":{"turnTime":4.5})"));
    ASSERT_NE(config, nullptr);
    const auto& type = config->ads_config.type_config;
    EXPECT_EQ(type.reward, "r1");
    // The text says "int", which is a keyword in C++, so the field has a trailing underscore and
    // needs its own binding.
    EXPECT_EQ(type.int_, "i1");
    EXPECT_EQ(type.open, "o1");
    EXPECT_EQ(type.intThenReward, "t1");
    EXPECT_EQ(config->ads_config.merge, (std::vector<int>{30, 20}));
    // The picture map keeps the document's order.
    ASSERT_EQ(config->tpDic.size(), 2u);
    // The document lists "b" before "a". A map sorted by key would begin with "a" and fail here.
    EXPECT_EQ(config->tpDic.begin()->first, "b");
    EXPECT_EQ(config->wallpackInfo.tags.at(0).tagname, "sea");
    EXPECT_EQ(config->finishre.reward2int, (std::vector<int>{3}));
    EXPECT_EQ(config->CoinStoreInfo.at(0).BuyInfo.GainType, 10001);
    // The amount stands as the text "120" in the document and becomes a number when it is asked
    // for.
    EXPECT_EQ(config->CoinStoreInfo.at(0).BuyInfo.NumsAsInt(), 120);
    EXPECT_EQ(config->Language.at(0).zh_hant, "x");
    EXPECT_EQ(config->DownloadFinish.coin, (std::vector<float>{2.5f, 3.0f}));
    EXPECT_FLOAT_EQ(config->PMDInfo.turnTime, 4.5f);
    // A layer's positions stay a JSON tree, member names and all.
    const auto& data = config->game_config.basic_level.a0.at(0).level_config.at(0).data;
    ASSERT_TRUE(data.is_object());
    EXPECT_EQ(data.at("0"), qg::Json::parse("[0,0,1,0]"));
}

// One bad value rejects the document as a whole; there is no partly filled result. The cases
// include a number written as text, a fraction or a boolean for an integer, an object in place of
// a list, a bad element inside a list or map, and 99999999999, which is beyond the 2147483647 an
// int can hold.
TEST(GameConfigTest, AValueOfTheWrongTypeFailsTheWholeText) {
    const std::vector<std::string> cases = {
        R"("GameId":"100")",
        R"("InitGirdNum":7.5)",
        R"("OpenStory":true)",
        R"("Language":{"key":"a"})",
        R"("tpDic":{"a":1})",
        R"("ads_config":{"merge":[30,"x"]})",
        R"("ads_config":{"type_config":{"int":5}})",
        R"("LoverInfo":[{"LevelId":99999999999}])",
    };
    for (const auto& members : cases) {
        // A fresh capture for each case, so the count of one warning belongs to this text alone.
        LogCapture log;
        EXPECT_EQ(GameConfig::Parse(Doc(members)), nullptr) << members;
        EXPECT_EQ(log.Count(qg::Log::Level::Warn), 1) << members;
    }
}

// Parse must return null with a single warning, and must not throw or crash, for empty text, valid
// JSON of another kind, a server's error reply, a page of HTML and a text cut off in the middle.
TEST(GameConfigTest, TextsThatAreNoConfigurationGiveNull) {
    // The level cases show that both parts are required: a list of levels and a map in pool a0. A
    // map in a1 does not make up for an empty a0, and an automatic level does not replace the
    // manual ones.
    const std::vector<std::string> cases = {
        "",
        " \n",
        "null",
        R"({"code":0})",
        R"({"code":0,"msg":"server busy"})",
        "[]",
        "42",
        "<html>502 Bad Gateway</html>",
        Doc("").substr(0, 40),
        // Levels without maps, and maps without levels.
        R"({"game_config":{"manul_level":[{"map":[0,0,0]}]}})",
        R"({"game_config":{"basic_level":{"a0":[{}]},"auto_level":{"map":[0]}}})",
        R"({"game_config":{"basic_level":{"a1":[{}]},"manul_level":[{}]}})",
        // A complete configuration with an unknown member nested far too deeply: the member
        // after it makes the object grow, which copies the deep one level by level.
        Doc(R"("junk":)" + std::string(200000, '[') + std::string(200000, ']') + R"(,"more":1)"),
    };
    for (const auto& text : cases) {
        LogCapture log;
        // The message is cut to 100 characters because the deeply nested case is more than 400,000
        // long.
        EXPECT_EQ(GameConfig::Parse(text), nullptr) << text.substr(0, 100);
        EXPECT_EQ(log.Count(qg::Log::Level::Warn), 1) << text.substr(0, 100);
    }
}

// Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and "-1.5" gives -2. Blanks around a
// numeric text are accepted, but trailing letters make it 0, as do null, booleans and arrays. A
// value too large for an int stops at 2147483647 and does not wrap.
TEST(GameConfigTest, CoinStoreAmountReadsNumbersAndNumericTexts) {
    const std::vector<std::pair<qg::Json, int>> cases = {
        {qg::Json(250), 250},         {qg::Json("250"), 250},       {qg::Json(" 300 "), 300},
        {qg::Json(2.5), 2},           {qg::Json(3.5), 4},           {qg::Json("-1.5"), -2},
        {qg::Json("abc"), 0},         {qg::Json("12abc"), 0},       {qg::Json(), 0},
        {qg::Json(true), 0},          {qg::Json(1e12), 2147483647}, {qg::Json::array({1}), 0},
    };
    for (const auto& [nums, expected] : cases) {
        BuyInfo info;
        info.nums = nums;
        EXPECT_EQ(info.NumsAsInt(), expected) << nums.dump();
    }
}

// ---- The built-in configuration -----------------------------------------------------------------

class BuiltInConfigTest : public ::testing::Test {
protected:
    // Parses the text once for the whole suite. A failed ASSERT here only leaves this function,
    // and Parse itself may return null, so the tests start by checking the pointer before they use
    // it.
    static void SetUpTestSuite() {
        auto text = qg::Resources::LoadText("Config/gameConfig");
        ASSERT_TRUE(text.has_value());
        config_ = GameConfig::Parse(*text);
    }
    static void TearDownTestSuite() { config_.reset(); }

    // Shared by the tests of the suite, which must only read it; a change made in one would show
    // up in the next.
    static inline std::shared_ptr<GameConfig> config_;
};

// The positions of one layer as the board reads them: members holding an array of at least two
// elements, the same x and y counted once.
std::vector<std::pair<int, int>> LayerPositions(const qg::Json& data) {
    // Keeps the first occurrence of each position. With members [0,0,1,0], [0,0,2,1] and [8,0] the
    // result is (0,0) and (8,0), because elements after the second do not make a position
    // different.
    std::vector<std::pair<int, int>> out;
    std::set<std::pair<int, int>> seen;
    for (const auto& [name, value] : data.items()) {
        // Comes before the indexing below, since reading element 1 of a shorter array would be out
        // of bounds.
        if (!value.is_array() || value.size() < 2) {
            continue;
        }
        EXPECT_TRUE(value[0].is_number_integer() && value[1].is_number_integer()) << name;
        const std::pair<int, int> xy{value[0].get<int>(), value[1].get<int>()};
        // The insertion reports false for a pair seen before, so the test and the bookkeeping are
        // one step.
        if (seen.insert(xy).second) {
            out.push_back(xy);
        }
    }
    return out;
}

TEST_F(BuiltInConfigTest, ParsesWithTheStartUpValues) {
    ASSERT_NE(config_, nullptr);
    EXPECT_EQ(config_->InitGirdNum, 7);
    EXPECT_GT(config_->InitCoin, 0.0f);
    EXPECT_GT(config_->ToolInitNum.removeNum, 0);
    EXPECT_GT(config_->ToolInitNum.refresh, 0);
    EXPECT_GT(config_->ToolInitNum.undo, 0);
    EXPECT_TRUE(config_->ads_config.med == 0 || config_->ads_config.med == 1);
    EXPECT_GE(config_->PiggyBankInfo.quota.size(), 3u);
    EXPECT_EQ(config_->GameLottery.awards.size(), 8u);  // one per wheel sector
    EXPECT_FALSE(config_->content_config.character.empty());
    EXPECT_EQ(config_->AddToolInfo.size(), 3u);
}

// A level names one kind for each of its three stages, and a kind is 0, 1 or 2, matching the
// number of map pools. A fourth kind would need another pool.
TEST_F(BuiltInConfigTest, LevelsNameThreeStagesOfExistingPools) {
    ASSERT_NE(config_, nullptr);
    const auto& game = config_->game_config;
    EXPECT_GE(game.manul_level.size(), 30u);
    std::vector<std::vector<int>> kinds;
    for (const auto& level : game.manul_level) {
        kinds.push_back(level.map);
        EXPECT_EQ(level.coins_rewards.size(), 3u);
        EXPECT_FALSE(level.piggy.empty());
    }
    // The automatic level joins the list so that the loop below holds it to the same rule as the
    // manual ones.
    kinds.push_back(game.auto_level.map);
    EXPECT_FALSE(game.auto_level.coins_rewards.empty());
    for (const auto& map : kinds) {
        ASSERT_EQ(map.size(), 3u);
        for (int kind : map) {
            EXPECT_TRUE(kind >= 0 && kind <= 2) << kind;
        }
    }
}

// Walks through pools, maps and layers. Each layer is checked by itself, while the tile count and
// the outer edges are gathered over all layers of a map and judged after the last one.
TEST_F(BuiltInConfigTest, EveryMapCanBeClearedAndFitsTheBoard) {
    ASSERT_NE(config_, nullptr);
    const auto& pools = config_->game_config.basic_level;
    const std::map<std::string, const std::vector<AItem>*> named = {{"a0", &pools.a0}, {"a1", &pools.a1}, {"a2", &pools.a2}};
    // The biggest tile count seen in each pool, filled map by map and compared at the end. A pool
    // not yet entered starts at 0.
    std::map<std::string, int> largest;
    for (const auto& [poolName, pool] : named) {
        EXPECT_GE(pool->size(), 5u) << poolName;
        for (std::size_t m = 0; m < pool->size(); ++m) {
            const AItem& map = (*pool)[m];
            const std::string where = poolName + "[" + std::to_string(m) + "]";
            const std::size_t layers = map.level_config.size();
            EXPECT_TRUE(layers >= 2 && layers <= 6) << where;
            // These lists run parallel to the layers and are indexed by layer number below. A
            // shorter one would be read past its end, so a mismatch stops the test instead of only
            // being noted.
            ASSERT_EQ(map.cards_type.size(), layers) << where;
            ASSERT_EQ(map.coffe_times.size(), layers) << where;
            ASSERT_EQ(map.stars_rewards.size(), layers) << where;
            int tiles = 0;
            // The minima start far above and the maxima below the expected coordinates, so the
            // first tile replaces them.
            int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
            for (std::size_t l = 0; l < layers; ++l) {
                const auto positions = LayerPositions(map.level_config[l].data);
                const int n = static_cast<int>(positions.size());
                // Every tile is dealt in triples only when no position has to be dropped.
                EXPECT_EQ(n % 3, 0) << where << " layer " << l;
                // A layer's coffee tiles come in whole triples and leave room for ordinary ones.
                EXPECT_EQ(map.coffe_times[l] % 3, 0) << where << " layer " << l;
                // With 9 tiles in a layer, 0, 3 or 6 coffee tiles pass, but 9 would leave no
                // ordinary tile. A layer without tiles fails here as well when its coffee count is
                // 0, although 0 passes both divisions by three.
                EXPECT_LT(map.coffe_times[l], n) << where << " layer " << l;
                EXPECT_TRUE(map.cards_type[l] >= 1 && map.cards_type[l] <= 15) << where;
                tiles += n;
                for (const auto& [x, y] : positions) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
            }
            EXPECT_TRUE(tiles >= 30 && tiles <= 150) << where << " has " << tiles << " tiles";
            // The board centres rows from y 0 and has room for 7 columns and 8 rows.
            EXPECT_EQ(minY, 0) << where;
            // The width is taken as a span because x need not begin at 0, whereas y was just
            // required to. With neighbours 8 units apart, 7 columns span 6 times 8, which is 48,
            // and 8 rows span 7 times 8, which is 56.
            EXPECT_LE(maxX - minX, 48) << where;
            EXPECT_LE(maxY, 56) << where;
            largest[poolName] = std::max(largest[poolName], tiles);
        }
    }
    // Harder pools hold bigger boards.
    EXPECT_LT(largest["a0"], largest["a1"]);
    // Only the largest board of each pool is compared, and strictly: equal sizes fail, while
    // smaller boards of different pools may overlap in size.
    EXPECT_LT(largest["a1"], largest["a2"]);
}

// Gathers keys from a fixed list and from the configuration's own fields, then looks each one up.
// The rows are pointers into the shared configuration, valid because nothing changes its language
// list during the test.
TEST_F(BuiltInConfigTest, EveryShownKeyHasATextInEveryLanguage) {
    ASSERT_NE(config_, nullptr);
    std::map<std::string, const Language*> rows;
    for (const auto& row : config_->Language) {
        // A second row with the same key is not inserted: the first stays in the map and the
        // duplicate is reported.
        EXPECT_TRUE(rows.emplace(row.key, &row).second) << "duplicate key " << row.key;
    }
    // Keys are compared exactly, including letter case and blanks, so "Level " needs its trailing
    // space.
    std::vector<std::string> keys = {
        "Ad Show Succeed", "Remove Ads Succeed", "Ad Load Failed", "Please check your internet", "Try Again",
        "not_undo_item_tips", "quantity_enough_tips", "not_enough_coin_tips", "Insufficient diamonds",
        "Download successful", "Download failed", "Saved to the game album", "Wallpaper set successfully",
        "Save Successful", "Deleted successfully", "Unlock successful!", "Unlocked successfully!",
        "Pass tht level to unlock video set", "please check in game album", "already_claimed",
        "not_yet_activated", "Conditions not met", "Function Unlocked", "AD", "Level ", "Day", "Like", "All",
        "Downloading...", "Success", "Unlock", "Pass level", "SPIN", "SPINING", "Claim", "DYY"};
    // Keys that the configuration itself names.
    for (const auto& offer : config_->AddToolInfo) {
        keys.push_back(offer.title);
        keys.push_back(offer.tips);
    }
    keys.insert(keys.end(), config_->InGameTips.begin(), config_->InGameTips.end());
    keys.push_back(config_->GalleryInfo.Download.UITips);
    keys.push_back(config_->GalleryInfo.Wallpaper.UITips);
    keys.push_back(config_->GalleryInfo.DeleteUITips);
    keys.push_back(config_->wallpackInfo.UITips);
    keys.push_back(config_->PMDInfo.pmdTips);
    // This text may be left out, so it is looked up only when set. The fields above have no such
    // guard: an empty one would be searched for as an empty key.
    if (!config_->EnterGameTxt.empty()) {
        keys.push_back(config_->EnterGameTxt);
    }
    for (const auto& key : keys) {
        auto it = rows.find(key);
        // Stops at a missing key, because the iterator is dereferenced on the next line.
        ASSERT_NE(it, rows.end()) << "no text for \"" << key << "\"";
        const Language& row = *it->second;
        // A language column left empty would show an empty text on such a device.
        for (const std::string* text : {&row.en, &row.es, &row.pt, &row.fr, &row.ru, &row.de, &row.it, &row.ar,
                                        &row.ja, &row.ko, &row.hi, &row.zh_hant, &row.po, &row.tu, &row.du, &row.ro,
                                        &row.gr}) {
            EXPECT_FALSE(text->empty()) << key;
        }
    }
}

// Checks links between records that parsing does not follow, where a mistake would otherwise go
// unnoticed until the record is used.
TEST_F(BuiltInConfigTest, RecordsReferToEachOther) {
    ASSERT_NE(config_, nullptr);
    // Every photo tag is signed with a key.
    std::vector<std::string> tags = {config_->SpecialLevelInfo.tag};
    for (const auto& entry : config_->ExtraLevel) tags.push_back(entry.tag);
    for (const auto& tag : config_->SvipInfo.tag) tags.push_back(tag);
    for (const auto& tag : config_->wallpackInfo.tags) tags.push_back(tag.tagname);
    for (const auto& set : config_->PicturesInfo.picNomal) tags.push_back(set.Tagd);
    for (const auto& set : config_->PicturesInfo.picSpe) tags.push_back(set.Tagd);
    for (const auto& lover : config_->LoverInfo) tags.push_back(lover.tag);
    // A tag may be repeated across the sources; it is enough that each has an entry in the key
    // map.
    for (const auto& tag : tags) {
        EXPECT_TRUE(config_->tag2KeyDic.contains(tag)) << tag;
    }
    // The check-in pays a claim by matching its id against the entries' days.
    std::set<int> ids;
    // The set of ids is carried over into the second part, so an id must be unique across both: an
    // entry for day 7 in the first part rules out a 7 in the second.
    for (const auto& entry : config_->DailyRewardInfo.part1) {
        EXPECT_EQ(entry.id, entry.day);
        EXPECT_TRUE(ids.insert(entry.id).second);
    }
    // Without this an empty second part would pass, since its loop would have nothing to check.
    ASSERT_FALSE(config_->DailyRewardInfo.part2.empty());
    for (const auto& entry : config_->DailyRewardInfo.part2) {
        EXPECT_EQ(entry.id, entry.day);
        EXPECT_TRUE(ids.insert(entry.id).second);
    }
    // The background photo picker offers four sets of each kind.
    EXPECT_EQ(config_->PicturesInfo.picNomal.size(), 4u);
    EXPECT_EQ(config_->PicturesInfo.picSpe.size(), 4u);
}

} // namespace
