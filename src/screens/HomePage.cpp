/*
 * Runs the lobby: it sets the mode to the main line, fills in texts, icons, level strip and player
 * info, pays the daily gift, opens the story popup when due and routes button taps. Awake sets the
 * mode and Start does the filling in one pass; the player's icon and name are filled again
 * whenever the refresh message arrives. Most taps go through OpenPopup, while the play button
 * starts a level through the loading page. Mode and in-game flag are static state shared with the
 * history popup.
 */
#include "screens/HomePage.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/PlayerDataManager.h"
#include "app/PopupManager.h"
#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/GamePhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "progression/DailyGiftManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

using qg::Ref;

namespace {

// An award amount as a whole number, halves to even, kept inside the int range.
int RoundAmount(float num) {
    return Rounding::ToInt(num);
}

void SetShown(const Ref<qg::Button>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}

} // namespace

void HomePage::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("BtnSetting", BtnSetting);
    v.Component("BtnGame", BtnGame);
    v.Component("BtnDailyReward", BtnDailyReward);
    v.Component("BtnWallPack", BtnWallPack);
    v.Component("BtnSvip", BtnSvip);
    v.Component("BtnOur", BtnOur);
    v.Component("BtnLover", BtnLover);
    v.Component("BtnSup", BtnSup);
    v.Component("BtnLottery", BtnLottery);
    v.Component("BtnGallery", BtnGallery);
    v.Component("BtnExtra", BtnExtra);
    v.Component("BtnPiggy", BtnPiggy);
    v.Component("BtnPlayerInfo", BtnPlayerInfo);
    v.Component("BtnHistory", BtnHistory);
    v.Component("TxtGame", TxtGame);
    v.Component("TxtStage", TxtStage);
    v.Component("PlayerIcon", PlayerIcon);
    v.Component("PlayerName", PlayerName);
    v.Field("icons", icons);
    v.Component("GalleryIcon", GalleryIcon);
    v.Field("AlbumA", AlbumA);
    v.Field("AlbumB", AlbumB);
    v.Component("TopShowLevel", TopShowLevel);
    v.Field("showLevelLockA", showLevelLockA);
    v.Field("showLevelLockB", showLevelLockB);
    v.Object("GoTest", GoTest);
    v.Component("BtnClearAll", BtnClearAll);
    v.Component("BtnGo", BtnGo);
    v.Component("goLevel", goLevel);
    v.Component("goStage", goStage);
}

void HomePage::Awake() {
    // Whatever mode was played before ends here: the texts and the play button refer to the main line.
    GameDataManager::GameType() = LevelType::Normal;
    IOSManager::Instance().SendBI("page_view_customize", {{"page_name", std::string("Home")}});
}

void HomePage::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_REFRESH_PLAYER_INFO, {this, &HomePage::RefreshPlayerInfo});
    registered_ = true;

    ButtonHelper::Wire(BtnGame, this, &HomePage::OnBtnGameClick);
    ButtonHelper::Wire(BtnSetting, this, &HomePage::OnBtnSettingClick);
    ButtonHelper::Wire(BtnDailyReward, this, &HomePage::OnBtnDailyRewardClick);
    ButtonHelper::Wire(BtnWallPack, this, &HomePage::OnBtnWallPackClick);
    ButtonHelper::Wire(BtnSvip, this, &HomePage::OnBtnSvipClick);
    ButtonHelper::Wire(BtnOur, this, &HomePage::OnBtnOurClick);
    ButtonHelper::Wire(BtnLover, this, &HomePage::OnBtnLoverClick);
    ButtonHelper::Wire(BtnSup, this, &HomePage::OnBtnSupClick);
    ButtonHelper::Wire(BtnLottery, this, &HomePage::OnBtnLotteryClick);
    ButtonHelper::Wire(BtnGallery, this, &HomePage::OnBtnGalleryClick);
    ButtonHelper::Wire(BtnExtra, this, &HomePage::OnBtnExtraClick);
    ButtonHelper::Wire(BtnPiggy, this, &HomePage::OnBtnPiggyClick);
    ButtonHelper::Wire(BtnPlayerInfo, this, &HomePage::OnBtnPlayerInfoClick);
    ButtonHelper::Wire(BtnHistory, this, &HomePage::OnBtnHistoryClick);
    ButtonHelper::Wire(BtnClearAll, this, &HomePage::OnBtnClearAllClick);
    ButtonHelper::Wire(BtnGo, this, &HomePage::OnBtnGoClick);

    const bool platform = GameDataManager::Instance().IsPlatformGame();
    // SetBtnsShow can show this button again, but only if it runs after this line.
    SetShown(BtnSup, false);
    SetShown(BtnOur, platform);
    SetShown(BtnLover, platform);
    if (GoTest) GoTest->SetActive(false);

    if (GalleryIcon) GalleryIcon->SetSprite(platform ? AlbumB : AlbumA);

    if (TopShowLevel) TopShowLevel->gameObject()->SetActive(false);
    if (BtnHistory) BtnHistory->SetInteractable(platform);

    SetShowLevelInfo();
    ShowPlayerInfo();

    // A configured text replaces the default one; without a configuration, or with an empty text,
    // the button falls back to the Level {0} text filled with the current game level.
    const std::string enterText = GameConst::gameConfig() ? GameConst::gameConfig()->EnterGameTxt : std::string();
    if (TxtGame) {
        const std::string level = std::to_string(GameDataManager::Instance().GetGameLevel());
        TxtGame->SetText(enterText.empty() ? ToolUtil::GetConfigLanStr("Level {0}", level)
                                           : ToolUtil::GetConfigLanStr(enterText));
    }
    if (TxtStage) TxtStage->SetText(std::to_string(GameLevelInfoManager::Instance().LoadStage()) + "/3");

    PayDailyGift();
    ShowMovie();
}

void HomePage::OnDestroy() {
    // A page destroyed before its Start has registered nothing, so there is nothing to take back.
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_REFRESH_PLAYER_INFO, {this, &HomePage::RefreshPlayerInfo});
    registered_ = false;
}

// The payload is ignored: icon and name are read afresh from PlayerDataManager, so a sender must
// store the new values before it sends the message.
void HomePage::RefreshPlayerInfo(std::uint32_t, const std::any&) { ShowPlayerInfo(); }

void HomePage::ShowPlayerInfo() {
    PlayerDataManager& player = PlayerDataManager::Instance();
    if (PlayerIcon) {
        int index = player.GetPlayerIconIndex();
        // Both upper bounds are needed: AvatarCount limits the valid choices and icons.size() the
        // sprites the template holds. With 5 sprites, a stored index of 7 falls back to 0.
        if (index < 0 || index >= AvatarCount || index >= static_cast<int>(icons.size())) index = 0;
        if (!icons.empty()) PlayerIcon->SetSprite(icons[static_cast<std::size_t>(index)]);
    }
    if (PlayerName) PlayerName->SetText(player.GetPlayerName());
}

// CanClaimDailyReward decides on entry whether anything is paid, and the claim is marked at the
// end. A return before the mark leaves the gift open for the next Start.
void HomePage::PayDailyGift() {
    DailyGiftManager& gift = DailyGiftManager::Instance();
    if (!gift.CanClaimDailyReward()) return;
    if (!GameConst::gameConfig()) {
        // Marking the day without knowing the gift would lose it: wait for a configuration.
        qg::Log::Warn("HomePage: no configuration; the daily gift waits for the next lobby start");
        return;
    }
    const std::vector<AwardsItem>& awards = GameConst::gameConfig()->VIPInfo.SendAward;
    GameDataManager& data = GameDataManager::Instance();
    // The break makes only the first coin entry count, and the diamond loop works alike. A list of
    // coin 100, coin 50 and diamond 20 pays 100 coins and 20 diamonds. The coin amount is passed
    // on as it is, while the diamond amount is rounded first.
    for (const AwardsItem& award : awards) {
        if (award.type != "coin") continue;
        data.AddCoins(award.num, true);
        break;
    }
    for (const AwardsItem& award : awards) {
        if (award.type != "diamond") continue;
        data.AddDiamonds(RoundAmount(award.num), true);
        break;
    }
    // The mark is also set when the list has no coin or diamond entry, so a gift that pays nothing
    // still counts as claimed.
    gift.MarkRewardClaimed();
}

// Labels the strip's cells with consecutive levels and treats each as passed or locked. From level
// 3 on the window slides so that the current level falls on the third cell: level 7 gives first =
// 5, and the cells run 5, 6, 7 and on. At levels 1 and 2 the window starts at 1 and the
// ShowCurLevel child is moved instead.
void HomePage::SetShowLevelInfo() {
    qg::Transform* strip = TopShowLevel.Get();
    if (!strip) return;
    GameDataManager& data = GameDataManager::Instance();
    const int level = data.GetSaveGameLevel();
    const bool platform = data.IsPlatformGame();

    int first = 1;
    if (level > 2) {
        first = level - 2;
    } else if (qg::Transform* marker = strip->Find("ShowCurLevel")) {
        // A stored level below 1 is taken as level 1.
        marker->SetSiblingIndex(std::max(0, level - 1));
    }

    GamePhotoManager* photos = GamePhotoManager::Instance();
    // The loop runs after the marker has been moved, because cells are taken by child position and
    // the marker counts as one: at level 2 it sits at index 1 and so gets n = 2.
    for (int i = 0; i < strip->childCount(); ++i) {
        qg::Transform* cell = strip->GetChild(i);
        const int n = first + i;
        if (qg::Transform* txt = cell->Find("txt"))
            if (auto* text = txt->gameObject()->GetComponent<qg::Text>()) text->SetText(ToolUtil::GetConfigLanStr("Lv.{0}", std::to_string(n)));
        qg::Transform* mask = cell->Find("showMask");
        qg::Transform* lock = cell->Find("showMask/lock");
        // Levels below the current one lose their lock and get their stage 0 picture, if one is
        // found; the current level and those after it show the lock.
        if (n < level) {
            if (lock) lock->gameObject()->SetActive(false);
            if (!photos || !mask) continue;
            if (auto photo = photos->GetLevelPhotoByGameTypeLevelAndStage(LevelType::Normal, n, 0))
                ShowPhotoUtil::ShowLocalMedia(mask, photo->id, "s", false, {}, {}, true);
        } else if (lock) {
            if (auto* image = lock->gameObject()->GetComponent<qg::Image>())
                image->SetSprite(platform ? showLevelLockB : showLevelLockA);
            lock->gameObject()->SetActive(true);
        }
    }
}

void HomePage::ShowMovie() {
    const int openStory = GameConst::gameConfig() ? GameConst::gameConfig()->OpenStory : 0;
    // A missing configuration counts as 0 and only the value 1 opens the story, so without a
    // configuration the popup stays closed.
    if (GameDataManager::Instance().IsShowMovie() || openStory != 1) return;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::UIShowMovie);
}

// Shows the buttons whose required level has been passed and never hides one. Game level 6 means 5
// passed levels, so an entry with level 5 shows its button and one with level 6 does not yet.
void HomePage::SetBtnsShow() {
    if (!GameConst::gameConfig()) return;
    const int passed = GameDataManager::Instance().GetGameLevel() - 1;
    const std::pair<const char*, Ref<qg::Button>*> buttons[] = {
        {"PiggyBankInfo", &BtnPiggy}, {"SignIn", &BtnDailyReward}, {"SuperPass", &BtnSup},
        {"WallPack", &BtnWallPack},   {"Lottery", &BtnLottery},
    };
    for (const OpenSetItem& entry : GameConst::gameConfig()->OpenSet) {
        if (passed < entry.level) continue;
        // An enterName outside the table matches nothing and is passed over. When several entries
        // name the same button, one that is reached is enough.
        for (const auto& [name, button] : buttons)
            if (entry.enterName == name) SetShown(*button, true);
    }
}

// ---- Buttons ------------------------------------------------------------------------------------

void HomePage::OpenPopup(const char* name) {
    // The click gate is asked here once for each tap, so handlers that use OpenPopup must not ask
    // it themselves.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(name);
    else qg::Log::Error("HomePage: no popup manager");
}

void HomePage::OnBtnGameClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Awake has set the mode already, but it is static and the history popup changes it to
    // History, so it is set again before a main-line level starts.
    GameDataManager::GameType() = LevelType::Normal;
    GameLevelInfoManager::IsInGame() = true;
    if (GameConst::PageMgr()) GameConst::PageMgr()->ShowPage(UIConst::InGameLoading);
    else qg::Log::Error("HomePage: no page manager");
}

void HomePage::OnBtnSettingClick() { OpenPopup(UIConst::SettingPopup); }
void HomePage::OnBtnDailyRewardClick() { OpenPopup(UIConst::DailyRewardPopup); }
void HomePage::OnBtnWallPackClick() { OpenPopup(UIConst::UIWallPackPopup); }
void HomePage::OnBtnSvipClick() { OpenPopup(UIConst::UISvip); }
void HomePage::OnBtnOurClick() { OpenPopup(UIConst::UIOurStory); }
void HomePage::OnBtnLoverClick() { OpenPopup(UIConst::UISecretLover); }
void HomePage::OnBtnSupClick() { OpenPopup(UIConst::SupremePassPopup); }
void HomePage::OnBtnLotteryClick() { OpenPopup(UIConst::UIGameLottery); }
void HomePage::OnBtnGalleryClick() { OpenPopup(UIConst::UIAlbumPop); }
void HomePage::OnBtnExtraClick() { OpenPopup(UIConst::UIExtraLevel); }
void HomePage::OnBtnPiggyClick() { OpenPopup(UIConst::UIPiggyBank); }
void HomePage::OnBtnPlayerInfoClick() { OpenPopup(UIConst::UIPlayerInfo); }
void HomePage::OnBtnHistoryClick() { OpenPopup(UIConst::GameHistory); }
void HomePage::OnBtnClearAllClick() {}
void HomePage::OnBtnGoClick() {}
