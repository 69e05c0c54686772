#pragma once
// The game's configuration: one JSON document (from the game server, or the built-in copy
// "Config/gameConfig") bound to plain records. The JSON member names are the field names below,
// matched exactly first and otherwise ignoring letter case; unknown members are ignored.
//
// Every field starts at its type's empty value (no text, no list, 0, false) and keeps it when
// the document leaves the member out. Nested records are plain members, never pointers: a
// configuration without, say, "ads_config" reads as an Ads_config whose values are all empty,
// so a reader never meets a missing record, only empty values. Where an absent record must be
// told from one whose values are all empty, a presence flag says so (hasAdsConfig).
//
// Nothing edits a configuration once it is parsed and nothing writes one back.
#include "platform/storage/Json.h"
#include "platform/storage/JsonRecord.h"
#include "platform/storage/OrderedMap.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- Awards, tools, economy ---------------------------------------------------------------------

// One award. `type` is the award word: "coin", "diamond", "Remove", "Refresh", "undo", "addGrid",
// and on the prize wheel also "pic". Coins are added as a float; other amounts are rounded half
// to even.
struct AwardsItem {
    std::string type;
    float num = 0;
};
QG_JSON_RECORD(AwardsItem, type, num)

// The offer of a coin-store entry. `GainType` above 10000 marks an entry paid by watching an ad.
// `nums` may be a JSON number or a numeric text, so it keeps its tree; NumsAsInt reads it.
struct BuyInfo {
    int GainType = 0;
    qg::Json nums;

    // `nums` as an integer: a number rounded half to even, a text holding a number likewise;
    // 0 for anything else (absent, not numeric). Clamped to the int range.
    int NumsAsInt() const;
};
QG_JSON_RECORD(BuyInfo, GainType, nums)

// One offer of the tool refill popup; `type` is "remove", "refresh" or "undo".
struct AddToolInfoItem {
    std::string type;
    std::string title;
    int coins = 0;
    int adType = 0;
    std::string tips;
};
QG_JSON_RECORD(AddToolInfoItem, type, title, coins, adType, tips)

// Tool stocks of a new player.
struct ToolInitNum {
    int removeNum = 0;
    int refresh = 0;
    int undo = 0;
};
QG_JSON_RECORD(ToolInitNum, removeNum, refresh, undo)

// Check-in entries shown as day toggles.
struct Part1Item {
    int id = 0;
    int day = 0;
    int ad = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(Part1Item, id, day, ad, awards)

// Check-in entries shown as separate day buttons.
struct Part2Item {
    int id = 0;
    int day = 0;
    int ad = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(Part2Item, id, day, ad, awards)

struct DailyRewardInfo {
    std::vector<Part1Item> part1;
    std::vector<Part2Item> part2;
};
QG_JSON_RECORD(DailyRewardInfo, part1, part2)

// The piggy bank. `quota` holds the bank's marks (smallest withdrawable, most per withdrawal,
// full mark of the bar); readers must not assume it has three entries.
struct PiggyBankInfo {
    std::vector<int> quota;
    int adType = 0;
    int adRate = 0;
};
QG_JSON_RECORD(PiggyBankInfo, quota, adType, adRate)

struct CoinStoreInfoItem {
    ::BuyInfo BuyInfo;
};
QG_JSON_RECORD(CoinStoreInfoItem, BuyInfo)

// The coin store's entry paid by watching an ad (none when `adType` is 0 or less).
struct StoreAdInfo {
    int adType = 0;
    int coins = 0;
};
QG_JSON_RECORD(StoreAdInfo, adType, coins)

// The prize wheel; `awards` in wheel order.
struct GameLottery {
    int freeTimes = 0;
    int adType = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(GameLottery, freeTimes, adType, awards)

// Level rewards of the older level-result popup; a level without an entry takes the last one.
struct ResultRewardItem {
    int level = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(ResultRewardItem, level, awards)

struct Finishre {
    std::vector<int> reward;
    std::vector<int> reward2int;
};
QG_JSON_RECORD(Finishre, reward, reward2int)

struct DownloadFinish {
    std::vector<float> coin;
    std::vector<int> reward;
    std::vector<int> reward2int;
};
QG_JSON_RECORD(DownloadFinish, coin, reward, reward2int)

struct RevivalInfo {
    int adType = 0;
    int adTimes = 0;
    int coins = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(RevivalInfo, adType, adTimes, coins, awards)

struct RevivalInfoCD {
    int adType = 0;
    int addTime = 0;
};
QG_JSON_RECORD(RevivalInfoCD, adType, addTime)

// The ad before replaying a level: none below `level`.
struct FailedAd {
    int level = 0;
    int adType = 0;
};
QG_JSON_RECORD(FailedAd, level, adType)

// One row of the localisation table: a text key and its text per language column.
struct Language {
    std::string key;
    std::string en;
    std::string zh;
    std::string es;
    std::string pt;
    std::string fr;
    std::string ru;
    std::string de;
    std::string it;
    std::string ar;
    std::string ja;
    std::string ko;
    std::string hi;
    std::string zh_hant;
    std::string po;
    std::string tu;
    std::string du;
    std::string ro;
    std::string gr;
};
QG_JSON_RECORD(Language, key, en, zh, es, pt, fr, ru, de, it, ar, ja, ko, hi, zh_hant, po, tu, du, ro, gr)

// ---- Levels and photo content -------------------------------------------------------------------

// One layer of a basic map. Every member of `data` whose value is an array of at least two
// elements is one position [x, y, sortA, sortB]; member names carry no meaning.
struct Level_configItem {
    qg::Json data;
};
QG_JSON_RECORD(Level_configItem, data)

// One basic map: its layers bottom first, and per layer the number of ordinary tile kinds,
// the coffee tiles wanted and the coffee reward value.
struct AItem {
    std::vector<Level_configItem> level_config;
    std::vector<int> cards_type;
    std::vector<int> coffe_times;
    std::vector<int> stars_rewards;
};
QG_JSON_RECORD(AItem, level_config, cards_type, coffe_times, stars_rewards)

// The pools of basic maps of map kind 0, 1 and 2.
struct Basic_level {
    std::vector<AItem> a0;
    std::vector<AItem> a1;
    std::vector<AItem> a2;
};
QG_JSON_RECORD(Basic_level, a0, a1, a2)

// One level's record: the map kind of each stage and the level's rewards.
struct Manul_levelItem {
    std::vector<int> map;
    std::vector<int> coins_rewards;
    int download_ads = 0;
    int download_coins = 0;
    std::vector<int> piggy;
};
QG_JSON_RECORD(Manul_levelItem, map, coins_rewards, download_ads, download_coins, piggy)

// The record of every level beyond `manul_level`.
struct Auto_level {
    std::vector<int> map;
    std::vector<int> coins_rewards;
    int download_ads = 0;
    int download_coins = 0;
    std::vector<int> piggy;
};
QG_JSON_RECORD(Auto_level, map, coins_rewards, download_ads, download_coins, piggy)

// Level L is entry L - 1 of `manul_level`, or `auto_level` beyond it.
struct Game_config {
    Basic_level basic_level;
    std::vector<Manul_levelItem> manul_level;
    Auto_level auto_level;
};
QG_JSON_RECORD(Game_config, basic_level, manul_level, auto_level)

struct Config {
    int n = 0;
    std::string in;
    int unlock_cost = 0;
    int sd = 0;
};
QG_JSON_RECORD(Config, n, in, unlock_cost, sd)

// A level character: its photo tag and the key that signs requests for it.
struct CharacterItem {
    std::string rl;
    std::string ke;
};
QG_JSON_RECORD(CharacterItem, rl, ke)

// Level L plays character (max(L, 1) - 1) modulo the list's length.
struct Content_config {
    ::Config config;
    std::vector<CharacterItem> character;
};
QG_JSON_RECORD(Content_config, config, character)

// One picture set of the background photo picker.
struct PicItemsInfo {
    int ordernum = 0;
    std::string chooseway;
    std::string Tagd;
    int adType = 0;
};
QG_JSON_RECORD(PicItemsInfo, ordernum, chooseway, Tagd, adType)

struct PicturesInfo {
    int addLevele = 0;
    std::vector<int> switchn2s;
    std::vector<PicItemsInfo> picNomal;
    std::vector<PicItemsInfo> picSpe;
};
QG_JSON_RECORD(PicturesInfo, addLevele, switchn2s, picNomal, picSpe)

// A character won with a main-line level.
struct LoverInfoItem {
    int LevelId = 0;
    std::string tag;
    std::string unlockType;
    int unlockNum = 0;
    int adTimes = 0;
};
QG_JSON_RECORD(LoverInfoItem, LevelId, tag, unlockType, unlockNum, adTimes)

// Records of an older level format. No key of the configuration refers to them.
struct MapLayerInfoItem {
    int layer = 0;
    std::vector<std::string> icons;
};
QG_JSON_RECORD(MapLayerInfoItem, layer, icons)

struct MapInfoItemOld {
    std::vector<MapLayerInfoItem> mapLayerInfo;
};
QG_JSON_RECORD(MapInfoItemOld, mapLayerInfo)

struct LevelTSaItem {
    int layer = 0;
    int geShu = 0;
};
QG_JSON_RECORD(LevelTSaItem, layer, geShu)

struct LayerTypeItem {
    int layer = 0;
    int type = 0;
};
QG_JSON_RECORD(LayerTypeItem, layer, type)

struct GameInfoItem {
    int levelOrder = 0;
    int levelTMax = 0;
    std::vector<int> selectionGroup;
    std::vector<MapInfoItemOld> mapInfo;
    std::vector<LevelTSaItem> levelTSa;
    std::vector<LayerTypeItem> layerType;
    std::vector<int> passcoins;
    std::vector<double> passLevel;
    std::vector<double> mergeSong;
    std::vector<double> SpeCoins;
};
QG_JSON_RECORD(GameInfoItem, levelOrder, levelTMax, selectionGroup, mapInfo, levelTSa, layerType, passcoins,
               passLevel, mergeSong, SpeCoins)

// ---- Side modes, photo screens, lobby and ads ---------------------------------------------------

struct VIPInfo {
    std::vector<AwardsItem> SendAward;
};
QG_JSON_RECORD(VIPInfo, SendAward)

// The exclusive photo series.
struct SvipInfo {
    std::vector<std::string> tag;
    int num = 0;
};
QG_JSON_RECORD(SvipInfo, tag, num)

struct SupremeAwardsItem {
    int level = 0;
    int speBlocks = 0;
    int diamondLock = 0;
    std::string freeType;
    float freeNum = 0;
    std::string supType;
    float supNum = 0;
};
QG_JSON_RECORD(SupremeAwardsItem, level, speBlocks, diamondLock, freeType, freeNum, supType, supNum)

// The season pass.
struct SupremePassInfo {
    int durationTime = 0;
    int triggerLevel = 0;
    std::vector<SupremeAwardsItem> supremeAwards;
};
QG_JSON_RECORD(SupremePassInfo, durationTime, triggerLevel, supremeAwards)

// Saving a photo to the device. `adChangeTimes` -1 never switches to ad kind 400.
struct Download {
    int adType = 0;
    int adChangeTimes = 0;
    int diamonds = 0;
    std::string UITips;
};
QG_JSON_RECORD(Download, adType, adChangeTimes, diamonds, UITips)

// Making a photo the lobby wallpaper.
struct Wallpaper {
    int adType = 0;
    int adChangeTimes = 0;
    int diamonds = 0;
    std::string UITips;
};
QG_JSON_RECORD(Wallpaper, adType, adChangeTimes, diamonds, UITips)

struct GalleryInfo {
    ::Download Download;
    ::Wallpaper Wallpaper;
    std::string DeleteUITips;
};
QG_JSON_RECORD(GalleryInfo, Download, Wallpaper, DeleteUITips)

struct TagsItem {
    std::string tagname;
    int amt = 0;
};
QG_JSON_RECORD(TagsItem, tagname, amt)

// The wallpaper packs (JSON key "wallpackInfo"). `vipFreeDownTimes`: pack saves the player may
// make over the lifetime (0 or less: none); the pack popup reads it.
struct WallpackInfo {
    std::string UITips;
    int amt = 0;
    std::vector<TagsItem> tags;
    int vipFreeDownTimes = 0;
};
QG_JSON_RECORD(WallpackInfo, UITips, amt, tags, vipFreeDownTimes)

// One extra-level entry: `type` is the unlock kind ("coin", "diamond", "ad" or "buy"), `use` the
// price shown on a locked card, `nums` how many locked cards the entry makes, `levels` the board
// levels its cards play.
struct ExtraLevelItem {
    int id = 0;
    std::string type;
    std::vector<int> levels;
    int use = 0;
    std::string tag;
    int nums = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(ExtraLevelItem, id, type, levels, use, tag, nums, awards)

struct SpecialLevelInfo {
    int offsetNum = 0;
    std::string tag;
    std::vector<int> GameLevels;
    int coins = 0;
    int adType = 0;
    std::vector<AwardsItem> awards;
};
QG_JSON_RECORD(SpecialLevelInfo, offsetNum, tag, GameLevels, coins, adType, awards)

// The lobby's news line; `pmdTips` is a format with {0} for a name and {1} for a level text.
struct PMDInfo {
    float turnTime = 0;
    int showPmd = 0;
    std::string pmdTips;
    std::vector<std::string> names;
    std::vector<std::string> vipLevels;
};
QG_JSON_RECORD(PMDInfo, turnTime, showPmd, pmdTips, names, vipLevels)

// One lobby entry: "PiggyBankInfo", "SignIn", "SuperPass", "WallPack", "Lottery" or "Svip".
struct OpenSetItem {
    std::string enterName;
    int level = 0;
};
QG_JSON_RECORD(OpenSetItem, enterName, level)

// The second ad network's placement ids. The JSON member "int" is `int_` here, `int` being a
// word of the language; an empty value leaves the built-in default in force.
struct Type_config {
    std::string reward;
    std::string int_;
    std::string open;
    std::string intThenReward;
};
constexpr auto QgJsonRecordFields(const Type_config*) {
    return std::make_tuple(qg::detail::MakeJsonField("reward", &Type_config::reward),
                           qg::detail::MakeJsonField("int", &Type_config::int_),
                           qg::detail::MakeJsonField("open", &Type_config::open),
                           qg::detail::MakeJsonField("intThenReward", &Type_config::intThenReward));
}

// Ads: `med` 1 picks the second network, anything else the first; `add`, `open_hot` and
// `open_cold` are level thresholds; `merge` the merges per forced interstitial, per level.
struct Ads_config {
    ::Type_config type_config;
    int add = 0;
    int med = 0;
    int open_hot = 0;
    int open_cold = 0;
    std::vector<int> merge;
};
QG_JSON_RECORD(Ads_config, type_config, add, med, open_hot, open_cold, merge)

// ---- The document -------------------------------------------------------------------------------

// The whole configuration, keys in the document's order (the spellings "InitGirdNum",
// "finishre" and "wallpackInfo" belong to the format).
struct GameConfig {
    std::vector<::Language> Language;
    qg::OrderedMap<std::string, std::string> tpDic;
    int GameId = 0;
    std::string PrivacyUrl;
    float InitCoin = 0;
    int InitGirdNum = 0;
    std::vector<AddToolInfoItem> AddToolInfo;
    ::DailyRewardInfo DailyRewardInfo;
    ::VIPInfo VIPInfo;
    ::SupremePassInfo SupremePassInfo;
    ::GalleryInfo GalleryInfo;
    ::PicturesInfo PicturesInfo;
    qg::OrderedMap<std::string, std::string> tag2KeyDic;
    Finishre finishre;
    ::DownloadFinish DownloadFinish;
    WallpackInfo wallpackInfo;
    std::vector<CoinStoreInfoItem> CoinStoreInfo;
    std::vector<ResultRewardItem> ResultReward;
    std::vector<ExtraLevelItem> ExtraLevel;
    std::string FirstTex;
    ::PiggyBankInfo PiggyBankInfo;
    ::PMDInfo PMDInfo;
    std::string EnterGameTxt;
    std::vector<OpenSetItem> OpenSet;
    int PlaySpecialS = 0;
    std::vector<std::string> SUrls;
    int OpenStory = 0;
    ::SpecialLevelInfo SpecialLevelInfo;
    ::RevivalInfo RevivalInfo;
    ::ToolInitNum ToolInitNum;
    std::vector<std::string> InGameTips;
    ::StoreAdInfo StoreAdInfo;
    ::RevivalInfoCD RevivalInfoCD;
    ::SvipInfo SvipInfo;
    std::vector<LoverInfoItem> LoverInfo;
    ::GameLottery GameLottery;
    ::FailedAd FailedAd;
    Game_config game_config;
    Content_config content_config;
    Ads_config ads_config;
    std::vector<std::string> itemIconUrl;

    // Whether the configuration carries its ads record: set by Parse when the document has a
    // non-null "ads_config" member (one whose values are all 0 or empty counts), false for a
    // configuration made in code until its maker sets it. Not a member of the document.
    bool hasAdsConfig = false;

    // A configuration text bound in one go. Null, with a warning logged, when the text is
    // empty, not valid JSON, not a JSON object (this covers "null"), when any value does not
    // fit its field (the whole text fails), or when it is not complete enough to start the
    // game on (see IsComplete): an error body such as {"code":0} is not a configuration.
    static std::shared_ptr<GameConfig> Parse(std::string_view text);

    // What start-up and the board cannot do without: at least one level record in
    // `game_config.manul_level` and at least one map in pool `a0`, the pool that every stage
    // whose map kind is missing or unknown is drawn from. Everything else may be absent and
    // reads as empty values.
    bool IsComplete() const;
};
QG_JSON_RECORD(GameConfig, Language, tpDic, GameId, PrivacyUrl, InitCoin, InitGirdNum, AddToolInfo, DailyRewardInfo,
               VIPInfo, SupremePassInfo, GalleryInfo, PicturesInfo, tag2KeyDic, finishre, DownloadFinish,
               wallpackInfo, CoinStoreInfo, ResultReward, ExtraLevel, FirstTex, PiggyBankInfo, PMDInfo,
               EnterGameTxt, OpenSet, PlaySpecialS, SUrls, OpenStory, SpecialLevelInfo, RevivalInfo, ToolInitNum,
               InGameTips, StoreAdInfo, RevivalInfoCD, SvipInfo, LoverInfo, GameLottery, FailedAd, game_config,
               content_config, ads_config, itemIconUrl)
