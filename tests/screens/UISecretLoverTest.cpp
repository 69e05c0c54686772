// The characters popup against the local game server: which cells it shows for which levels,
// the unlocks by coins, diamonds, watched ads and at once, the refund of an unlock that brings
// no photo, the photo strip and the tips panel.
#include "screens/UISecretLover.h"

#include "content/GamePhotoManager.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/UnlockCharacterManager.h"
#include "content/AESUtil.h"
#include "content/PhotoTestServer.h"
#include "screens/CollectionTestSupport.h"
#include "screens/InfiniteScroll.h"
#include "screens/UISecretLoverItem.h"
#include "screens/UISecretLoverShowItem.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

using collectiontest::CollectionTest;

// Odd levels get one tag and even levels the other. The tag is the key under which the server's
// reply lists a level's photos, so a fake reply for level 2 must use qg_bella. adTimes matters
// only for unlocks by ads.
LoverInfoItem Lover(int level, std::string unlockType, int unlockNum, int adTimes = 0) {
    LoverInfoItem item;
    item.LevelId = level;
    item.tag = level % 2 ? "qg_ava" : "qg_bella";
    item.unlockType = std::move(unlockType);
    item.unlockNum = unlockNum;
    item.adTimes = adTimes;
    return item;
}

// A null component counts as not shown, and so does an active object under a hidden parent,
// because the whole hierarchy is asked.
bool Shown(const qg::Component* c) { return c && c->gameObject()->activeInHierarchy(); }
template <class T>
bool Shown(const qg::Ref<T>& ref) {
    return Shown(static_cast<const qg::Component*>(ref.Get()));
}
// A game object is not a component, so it needs its own overload; being no template, it is
// preferred over the one above for this type.
bool Shown(const qg::Ref<qg::GameObject>& ref) { return ref && ref->activeInHierarchy(); }

// Fixture for the characters popup. Level, balances, records and config are set before the popup
// opens, because the cells take their state from them when they are bound. Tests then press the
// cells' buttons and pump until the loading flag drops.
class UISecretLoverTest : public CollectionTest {
protected:
    void SetUp() override {
        CollectionTest::SetUp();
        // The tips panel covers the popup while photos load; most tests do not want it.
        qg::SettingsStore::Main().SetInt(UISecretLover::LoverNeverShowTips, 100);
        // Seven characters: three rows, level 7 gets no cell.
        config_->LoverInfo = {Lover(1, "coin", 220),    Lover(2, "Diamond", 30), Lover(3, "ad", 0, 3),
                              Lover(4, "buy", 0),       Lover(5, "coins", 400),  Lover(6, "gold", 10),
                              Lover(7, "coin", 100)};
    }
    // The stored level is the one being played, so the levels below it count as passed: 3 means
    // that 1 and 2 are passed and 3 is still locked.
    static void SetLevel(int level) {
        qg::SettingsStore::Main().SetInt("GameLevel", level);
    }
    // The balance can only be changed here by adding, so the difference to the wanted amount is
    // added; it is negative when the balance has to go down.
    static void SetCoins(double coins) {
        auto& data = GameDataManager::Instance();
        data.AddCoins(coins - data.GetCoins(), false);
    }
    static void SetDiamonds(int diamonds) {
        auto& data = GameDataManager::Instance();
        data.AddDiamonds(diamonds - data.GetDiamonds(), false);
    }
    static UnlockCharacterManager& Records() { return *UnlockCharacterManager::Instance(); }
    // The cells on show, by level.
    static std::map<int, UISecretLoverItem*> Cells(UISecretLover& popup) {
        // The pool may hold empty slots and hidden rows, and a visible row may hold a hidden cell,
        // so both rows and cells are filtered. The key is the level a cell is bound to, not its
        // position. Fetch the cells again after reopening the popup.
        std::map<int, UISecretLoverItem*> cells;
        for (const auto& row : popup.scroll->PooledItems()) {
            if (!row || !row->gameObject()->activeInHierarchy()) continue;
            for (auto* cell : row->gameObject()->GetComponentsInChildren<UISecretLoverItem>())
                if (cell->gameObject()->activeInHierarchy()) cells[cell->_itemLevel] = cell;
        }
        return cells;
    }
    UISecretLoverItem& Cell(UISecretLover& popup, int level) {
        auto cells = Cells(popup);
        EXPECT_TRUE(cells.count(level)) << "no cell for level " << level;
        return *cells[level];
    }
    UISecretLover& OpenPopup() { return Open<UISecretLover>("UISecretLover"); }
    void Close(UISecretLover& popup) {
        Press(popup.BtnClose.Get());
        Wait(0.5);
        ASSERT_FALSE(IsOpen("UISecretLover"));
    }
    bool LoadDone(UISecretLover& popup, int level) {
        auto cells = Cells(popup);
        return cells.count(level) && !cells[level]->_isLoading;
    }
};

TEST_F(UISecretLoverTest, CellsPairTheLevelsAndLockThoseNotPassed) {
    SetLevel(3);  // levels 1 and 2 passed
    // Level 2 gets a single photo, which still leaves it to unlock. Level 1 gets four in all,
    // which counts as unlocked but incomplete.
    Records().AddToLevelExtraUnlock(2, 9001, false);
    Records().AddToLevelExtraUnlock(1, 9002, false);
    for (int id : {9003, 9004, 9005}) Records().AddToLevelExtraUnlock(1, id, false);  // 2 to 9: reloads
    config_->LoverInfo.erase(config_->LoverInfo.begin() + 3);                   // no entry for level 4

    UISecretLover& popup = OpenPopup();
    EXPECT_EQ(collectiontest::Events("fra_show"), (std::vector<qg::Json>{{{"fra_name", "secretLover"}}}));
    auto cells = Cells(popup);
    std::set<int> levels;
    for (auto& [level, cell] : cells) levels.insert(level);
    // Rows pair levels by number and not by list position: the second row stands for levels 3 and
    // 4 even when 4 has no entry. Six entries make three rows, which end at level 6, so level 7 is
    // left out although it is configured.
    EXPECT_EQ(levels, (std::set<int>{1, 2, 3, 5, 6}));  // 6 entries: 3 rows; 4 has none, 7 no cell
    // Bound again to a level with an entry, a hidden cell shows again.
    UISecretLoverItem* hidden = nullptr;
    // The argument true includes inactive children; without it the hidden cell for level 4 would
    // not be found.
    for (auto* c : popup.scroll->PooledItems()[1]->gameObject()->GetComponentsInChildren<UISecretLoverItem>(true))
        if (c->_itemLevel == 4) hidden = c;
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->gameObject()->activeSelf());
    config_->LoverInfo.push_back(Lover(4, "buy", 0));
    hidden->SetData(std::any(4));
    EXPECT_TRUE(hidden->gameObject()->activeSelf());

    UISecretLoverItem& open = *cells[2];
    EXPECT_FALSE(Shown(open.lockGo));
    EXPECT_TRUE(Shown(open.btnUnlock));  // one photo: still to unlock
    EXPECT_EQ(open.txtPro->text(), "1/10");
    EXPECT_EQ(open.txtLevel->text(), "Level 2");
    EXPECT_EQ(open.txtPrice->text(), "30");
    EXPECT_TRUE(Shown(open.imgDia));
    EXPECT_FALSE(Shown(open.imgCoins));

    UISecretLoverItem& locked = *cells[3];
    EXPECT_TRUE(Shown(locked.lockGo));
    EXPECT_EQ(locked.txtLock->text(), Text("Pass level") + "\n3");
    EXPECT_EQ(locked.txtPro->text(), "0/10");
    EXPECT_FALSE(Shown(locked.btnUnlock));

    EXPECT_FALSE(Shown(cells[1]->btnUnlock));  // 4 photos: unlocked; the stored ones are fetched again
    EXPECT_EQ(heard_->Count(EventName::EVENT_LOVER_SHOW_TIPS), 1);
    EXPECT_EQ(cells[1]->txtPro->text(), "10/10");
    EXPECT_EQ(cells[3]->txtPrice->text(), "0/3");
    EXPECT_TRUE(cells[3]->imgAd->activeSelf());

    // A tap on a passed cell with fewer than two photos, or a locked one, only tells why.
    for (int level : {2, 3}) {
        // Cleared on each pass, so that the toast compared below comes from this tap alone.
        heard_->messages.clear();
        Press(cells[level]->btn.Get());
        EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("Pass tht level to unlock video set")})) << level;
    }
    // The photo strip rests at x 2700 when it is out and at 0 when it is in, so this shows that
    // neither tap opened it.
    EXPECT_EQ(collectiontest::CollectionTest::Find<UISecretLover>("UISecretLover")->GoShow->anchoredPosition().x,
              2700);
}

TEST_F(UISecretLoverTest, UnlockWordsChooseTheKind) {
    struct Case {
        const char* word;
        UISecretLoverItem::UnlockKind kind;
    };
    // Singular and plural words give the same kind, and "AD" matches like "ad". Note that "gold"
    // is paid in diamonds, not in coins.
    const Case cases[] = {{"Diamond", UISecretLoverItem::Diamonds}, {"diamonds", UISecretLoverItem::Diamonds},
                          {"ad", UISecretLoverItem::Ads},           {"AD", UISecretLoverItem::Ads},
                          {"coin", UISecretLoverItem::Coins},       {"coins", UISecretLoverItem::Coins},
                          {"gold", UISecretLoverItem::Diamonds},    {"buy", UISecretLoverItem::Immediate}};
    for (const Case& c : cases) EXPECT_EQ(UISecretLoverItem::KindOf(c.word), c.kind) << c.word;
}

TEST_F(UISecretLoverTest, CoinUnlockSpendsTheExactPriceAndLoadsNinePhotosWithProgress) {
    SetLevel(2);
    SetCoins(220);  // exactly the price
    // The fixture stored the choice never to see the tips; it is removed here so that the load
    // opens the panel.
    qg::SettingsStore::Main().DeleteKey(UISecretLover::LoverNeverShowTips);
    Records().AddToLevelExtraUnlock(1, 1, false);  // won with the level (not a server id: stays first)
    UISecretLover& popup = OpenPopup();
    UISecretLoverItem& cell = Cell(popup, 1);
    ASSERT_TRUE(Shown(cell.btnUnlock));

    Press(cell.btnUnlock.Get());
    // The price is taken on the tap, before any photo has arrived. That is why an unlock that
    // brings none has to give it back.
    EXPECT_EQ(GameDataManager::Instance().GetCoins(), 0);
    EXPECT_TRUE(cell._isLoading);
    EXPECT_FALSE(Shown(cell.btnUnlock));
    EXPECT_TRUE(Shown(cell.txtLoading));
    EXPECT_EQ(heard_->Count(EventName::EVENT_LOVER_SHOW_TIPS), 1);
    Wait(0.2);
    EXPECT_TRUE(Shown(popup.GoTips));

    std::vector<float> progress;
    ASSERT_TRUE(PumpUntil([&] {
        // Only changes of the bar are recorded, so the list holds the steps it went through and
        // not one entry per pump.
        if (progress.empty() || progress.back() != cell.slider->value()) progress.push_back(cell.slider->value());
        return !cell._isLoading;
    }));
    Wait(0.2);
    // The bar moved up through the nine photos and ends full.
    EXPECT_GT(progress.size(), 9u);
    // The last sample is left out because it may already be the full bar. A bar that jumped from
    // empty to full at the end would fail here.
    EXPECT_GT(*std::max_element(progress.begin(), progress.end() - 1), 0.5f);
    EXPECT_FLOAT_EQ(cell.slider->value(), 1.0f);
    EXPECT_EQ(cell.txtPro->text(), "10/10");
    EXPECT_FALSE(Shown(cell.btnUnlock));
    EXPECT_FALSE(Shown(cell.loading));
    const std::vector<int> ids = Records().GetLevelExtraUnlockCharacters(1);
    ASSERT_EQ(ids.size(), 10u);
    EXPECT_EQ(ids.front(), 1);
    // The record with id 1 was only added to the level's records, so the album holds the nine
    // loaded photos while the level has ten.
    EXPECT_EQ(GamePhotoManager::Instance()->GetAllMyPhotos().size(), 9u);
    for (const GamePhotoItem& item : GamePhotoManager::Instance()->GetAllMyPhotos()) {
        EXPECT_EQ(item.gameType, LevelType::Lover);
        EXPECT_EQ(item.level, 1);
    }
    auto toasts = Toasts();
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), Text("Unlocked successfully!")), 1);

    // The tips close with their button.
    Press(popup.BtnCloseTips.Get());
    Wait(0.2);
    EXPECT_FALSE(Shown(popup.GoTips));

    // The strip shows the ten photos; back slides it out again.
    heard_->messages.clear();
    // With ten photos the same tap that gave only a toast for fewer than two now slides the strip
    // in. Its items follow the order of the records, so the photo won with the level comes first.
    Press(cell.btn.Get());
    Wait(0.6);
    EXPECT_EQ(popup.GoShow->anchoredPosition().x, 0);
    for (std::size_t i = 0; i < popup._ShowItems.size(); ++i) {
        EXPECT_TRUE(Shown(popup._ShowItems[i]));
        EXPECT_EQ(popup._ShowItems[i]->shownId, ids[i]);
    }
    Press(popup._ShowItems[3]->btn.Get());
    EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("please check in game album")}));
    Press(popup.BtnBack.Get());
    Wait(0.6);
    EXPECT_EQ(popup.GoShow->anchoredPosition().x, 2700);

    // Never again: the choice is stored and the next load shows no tips.
    GameConst::Messenger().SendEvent(EventName::EVENT_LOVER_SHOW_TIPS);
    Wait(0.2);
    ASSERT_TRUE(Shown(popup.GoTips));
    Press(popup.BtnNeverTips.Get());
    Wait(0.2);
    EXPECT_FALSE(Shown(popup.GoTips));
    EXPECT_EQ(qg::SettingsStore::Main().GetInt("LoverNeverShowTips"), 100);
    GameConst::Messenger().SendEvent(EventName::EVENT_LOVER_SHOW_TIPS);
    Wait(0.2);
    EXPECT_FALSE(Shown(popup.GoTips));
}

TEST_F(UISecretLoverTest, ARefusedBalanceSpendsNothing) {
    SetLevel(3);
    // Both balances are one short of the price: 219 against 220 coins, and 29 against 30 diamonds.
    SetCoins(219);
    SetDiamonds(29);
    UISecretLover& popup = OpenPopup();
    Press(Cell(popup, 1).btnUnlock.Get());
    Wait(0.5);
    EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("not_enough_coin_tips")}));
    // A lack of coins also opens the coin store, so it is closed again before the diamond unlock
    // is tried.
    EXPECT_TRUE(IsOpen("StoreCoin"));
    EXPECT_EQ(GameDataManager::Instance().GetCoins(), 219);
    GameConst::PopupMgr()->ClosePopup("StoreCoin");
    Wait(0.2);

    heard_->messages.clear();
    Press(Cell(popup, 2).btnUnlock.Get());
    EXPECT_EQ(Toasts(), (std::vector<std::string>{Text("Insufficient diamonds")}));
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 29);
    EXPECT_FALSE(Cell(popup, 1)._isLoading);
    EXPECT_FALSE(Cell(popup, 2)._isLoading);

    // Offline, the unlock only shows the no-network tip.
    SetDiamonds(100);
    qg::Reachability::SetOnline(false);
    heard_->messages.clear();
    Press(Cell(popup, 2).btnUnlock.Get());
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), 1);
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 100);
    EXPECT_FALSE(Cell(popup, 2)._isLoading);
}

TEST_F(UISecretLoverTest, AnUnlockThatBringsNoPhotoGivesThePriceBack) {
    // Each case starts with 100 coins and 100 diamonds and must end with the same, whether the
    // request fails or there is nothing to request, and whether or not the popup stays open.
    struct Case {
        const char* name;
        LoverInfoItem entry;  // for level 2
        bool serverFails;
        bool closeDuringLoad;
    };
    const Case cases[] = {
        {"diamonds, the photo request fails", Lover(2, "diamond", 30), true, false},
        {"coins, the popup closed while the request fails", Lover(2, "coin", 50), true, true},
        // The last configured level is not below the count of entries: nothing is fetched.
        {"coins, nothing to fetch", Lover(2, "coin", 50), false, false},
        {"immediate, nothing to fetch", Lover(2, "buy", 0), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config_->LoverInfo = {Lover(1, "coin", 10), c.entry};
        // Photos are fetched only for a level below the number of entries. With two entries 2 < 2
        // is false and no request is made; the third entry makes 2 < 3 true, so the failing
        // request is really sent.
        if (!c.serverFails) config_->LoverInfo.resize(2);  // level 2 is the last one
        else config_->LoverInfo.push_back(Lover(3, "coin", 10));
        SetLevel(3);
        SetCoins(100);
        SetDiamonds(100);
        if (c.serverFails) {
            qg::ContentServer::Misbehaviour fail;
            fail.fault = qg::ContentServer::Fault::Status500;
            server_->SetMisbehaviour("/api/m/v3/ul", fail);
        } else {
            // The server is shared by all passes, so the failure set for an earlier case must be
            // removed.
            server_->ClearMisbehaviour();
        }
        heard_->messages.clear();
        UISecretLover& popup = OpenPopup();
        UISecretLoverItem& cell = Cell(popup, 2);
        Press(cell.btnUnlock.Get());
        // Loading is checked only where a request is under way; with nothing to fetch, it may be
        // over before the press returns.
        if (c.serverFails) {
            EXPECT_TRUE(cell._isLoading);
        }
        if (c.closeDuringLoad) {
            Close(popup);
            // The popup is closed, so the cell is no longer asked. The end shows in the client
            // having no open request and in the coins, which go from 100 to 50 on the tap and back
            // to 100 with the refund.
            ASSERT_TRUE(PumpUntil([&] { return qg::HttpClient::Main().InFlight() == 0 && GameDataManager::Instance().GetCoins() == 100; }));
            Settle();
        } else {
            ASSERT_TRUE(PumpUntil([&] { return !cell._isLoading; }));
            EXPECT_TRUE(Shown(cell.btnUnlock));
            EXPECT_FALSE(Shown(cell.loading));
            EXPECT_FALSE(Shown(cell.txtLoading));
            // A passed level shows at least one photo: the text is 1/10 although the records for
            // this level are empty, as checked below.
            EXPECT_EQ(cell.txtPro->text(), "1/10");
            Close(popup);
        }
        EXPECT_EQ(GameDataManager::Instance().GetCoins(), 100);
        EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 100);
        auto toasts = Toasts();
        EXPECT_EQ(std::count(toasts.begin(), toasts.end(), Text("Unlocked successfully!")), 0);
        EXPECT_TRUE(Records().GetLevelExtraUnlockCharacters(2).empty());
    }
}

TEST_F(UISecretLoverTest, AnAdUnlockCountsTheAdsWatchedForItsLevel) {
    SetLevel(4);
    UISecretLover* popup = &OpenPopup();
    UISecretLoverItem* cell = &Cell(*popup, 3);
    // The ad kind is 0: the facade answers at once without an ad, so every tap counts one.
    Press(cell->btnUnlock.Get());
    EXPECT_EQ(cell->txtPrice->text(), "1/3");

    // A reply for another level, or a failed one, counts nothing.
    GameConst::Messenger().SendEvent(EventName::EVENT_UNLOCK_LOVER_BY_AD, AdShowResultInfo{2, "Suss"});
    GameConst::Messenger().SendEvent(EventName::EVENT_UNLOCK_LOVER_BY_AD, AdShowResultInfo{3, "Failed"});
    EXPECT_EQ(cell->txtPrice->text(), "1/3");

    // The count lives with the cell's binding: reopening starts it again.
    Close(*popup);
    popup = &OpenPopup();
    cell = &Cell(*popup, 3);
    EXPECT_EQ(cell->txtPrice->text(), "0/3");

    // The count restarted at 0 with the new binding, so these two taps stay below the three ads
    // needed and must not start a load.
    for (const char* expected : {"1/3", "2/3"}) {
        Press(cell->btnUnlock.Get());
        EXPECT_EQ(cell->txtPrice->text(), expected);
        EXPECT_FALSE(cell->_isLoading);
    }
    const float coins = GameDataManager::Instance().GetCoins();
    Press(cell->btnUnlock.Get());
    EXPECT_EQ(cell->txtPrice->text(), "3/3");
    EXPECT_TRUE(cell->_isLoading);
    ASSERT_TRUE(PumpUntil([&] { return !cell->_isLoading; }));
    // Nothing was recorded for level 3 before, so the nine loaded photos are all it has; that is
    // enough to hide the unlock button.
    EXPECT_EQ(Records().GetLevelExtraUnlockCharacters(3).size(), 9u);
    EXPECT_FALSE(Shown(cell->btnUnlock));
    EXPECT_EQ(GameDataManager::Instance().GetCoins(), coins);
}

TEST_F(UISecretLoverTest, PhotosThatAreNotOnTheWebAreNotReadAndTheUnlockIsGivenBack) {
    // A server whose records point at local files.
    const std::string key = qg::AppSettings::Get("request_key");
    PhotoTestServer photos{key};
    // Requests for other paths are left without content. The photo list is encrypted with the same
    // request key that the app is configured with, so the client can read it and the unlock gets
    // as far as the photo addresses.
    photos.SetHandler([key](const PhotoTestServer::Seen& seen, httplib::Response& res) {
        if (seen.path != "/api/m/v3/ul") return;
        // Both photo addresses use the file scheme, so the record is well formed and only the kind
        // of address can keep it from being loaded.
        const qg::Json record = {{"id", 77}, {"s", "file:///etc/hostname"}, {"l", "file:///etc/hostname"}, {"v", ""},
                                 {"hid", "h77"}};
        const qg::Json reply = {{"code", 1}, {"data", {{"urls", {{"qg_bella", qg::Json::array({record})}}}}}};
        res.set_content(AESUtil::Encrypt(reply.dump(), key), "text/plain");
    });
    // The server address is held both in the settings and in the game data. Both are redirected
    // before the popup opens, so that its requests reach this server.
    qg::AppSettings::Set("server_url", photos.Url("/api"));
    GameDataManager::Instance().SeverUrl = photos.Url("/api");
    SetLevel(3);
    SetDiamonds(30);
    UISecretLover& popup = OpenPopup();
    UISecretLoverItem& cell = Cell(popup, 2);
    Press(cell.btnUnlock.Get());
    // The diamonds go from 30 to 0 on the tap and return to 30 once the load ends without a usable
    // photo.
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 0);
    ASSERT_TRUE(PumpUntil([&] { return !cell._isLoading; }));
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), 30);
    EXPECT_TRUE(Records().GetLevelExtraUnlockCharacters(2).empty());
    // No cache file may exist under the name for photo 77, which would mean that the local file
    // had been read and copied.
    EXPECT_FALSE(std::filesystem::exists(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(77, "s", "png")));
    EXPECT_TRUE(Shown(cell.btnUnlock));
}

} // namespace
