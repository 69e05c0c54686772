/*
 * Offers a way to carry on with a level, paid for by a configured number of ads or with coins.
 * Start reads the level's ad count and picks the side to open on; after that the buttons drive it.
 * An ad click only sends a request, and the reply comes back through the messenger to OnAdFinish,
 * which does the counting, while a coin click settles at once. Both paths end in
 * EVENT_GAME_REVIVAL followed by ClosePopup. The handlers share closing_, so a click or a late
 * reply after closing has no effect.
 */
#include "board/GameRevival.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "content/GamePhotoManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/media/Resources.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <string>

using qg::Ref;

namespace {

// Both overloads accept null, so a field the template leaves unset is skipped.
void SetShown(qg::GameObject* o, bool shown) {
    if (o) o->SetActive(shown);
}
void SetShown(qg::Button* b, bool shown) {
    if (b) b->gameObject()->SetActive(shown);
}

} // namespace

void GameRevival::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Object("FailAd", FailAd);
    v.Object("FailCoin", FailCoin);
    v.Component("BtnAd", BtnAd);
    v.Component("TxtAd", TxtAd);
    v.Component("BtnCoin", BtnCoin);
    v.Component("TxtCoin", TxtCoin);
    v.Field("waitingImgA", waitingImgA);
    v.Field("waitingImgB", waitingImgB);
    v.Component("video", video);
    v.Component("img", img);
    v.Object("loading", loading);
    v.Object("mask", mask);
}

void GameRevival::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &GameRevival::OnAdFinish});
    registered_ = true;
    if (GameConst::gameConfig()) _configInfo = GameConst::gameConfig()->RevivalInfo;
    _gameLevel = GameDataManager::Instance().GetGameLevel();
    // This is a copy of the record's count, so OnAdFinish has to advance both the copy and the
    // record.
    _adTimes = GameRevivalManager::Instance().GetLevelData(_gameLevel, GameDataManager::GameType()).adCount;

    // With adTimes 3, a stored count of 2 opens the ad offer at "2/3" and a count of 3 goes
    // straight to the coin offer. It runs before the event below, which reads the _isOpenCoins set
    // here.
    ShowOffer(_adTimes >= _configInfo.adTimes);
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("revival")},
                                               {"type", std::string(_isOpenCoins ? "coins" : "ad")}});
    if (qg::Text* price = TxtCoin.Get()) price->SetText(std::to_string(_configInfo.coins));

    const bool platform = GameDataManager::Instance().IsPlatformGame();
    // The placeholder goes in before the photo's task is started below; Start does not wait for
    // that task.
    if (qg::RawImage* picture = img.Get()) picture->SetTexture(qg::Resources::LoadSprite(platform ? waitingImgB : waitingImgA));
    SetShown(mask.Get(), platform);
    int photoId = 0;
    if (GamePhotoManager* photos = GamePhotoManager::Instance())
        photoId = photos->GetCurPhotoId(_gameLevel, GameLevelInfoManager::Instance().LoadStage());
    ToolUtilMedia::ShowPhotoCharacter(img.Get(), video.Get(), loading.Get(), photoId, "s", false, false).Forget();

    Ref<GameRevival> self(this);
    ButtonHelper::Wire(BtnClose, this, &GameRevival::OnBtnCloseClick);
    ButtonHelper::Wire(BtnAd, this, &GameRevival::OnBtnAdClick);
    ButtonHelper::Wire(BtnCoin, this, &GameRevival::OnBtnCoinClick);
}

void GameRevival::OnDestroy() {
    // Names the same event, object and method as the registration; registered_ skips this when
    // Start never ran.
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, {this, &GameRevival::OnAdFinish});
    registered_ = false;
}

// Shows one pair of objects and hides the other. The coin side raises _isOpenCoins and nothing
// lowers it again, so the next close click gives up.
void GameRevival::ShowOffer(bool coins) {
    SetShown(FailAd.Get(), !coins);
    SetShown(BtnAd.Get(), !coins);
    SetShown(FailCoin.Get(), coins);
    SetShown(BtnCoin.Get(), coins);
    if (coins) _isOpenCoins = true;
    else ShowAdProgress();
}

void GameRevival::ShowAdProgress() {
    if (qg::Text* progress = TxtAd.Get()) progress->SetText(std::to_string(_adTimes) + "/" + std::to_string(_configInfo.adTimes));
}

void GameRevival::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    ShowAdManager::Instance().CheckShowAd(_configInfo.adType, EventName::EVENT_GAME_REVIVAL_BY_AD, {});
}

void GameRevival::OnAdFinish(std::uint32_t, const std::any& data) {
    if (closing_) return;
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    // The pointer form of any_cast yields null for a payload of another type instead of throwing,
    // so such a reply is dropped like a failed ad.
    if (!info || info->result == "Failed") return;
    ++_adTimes;
    // Each ad is saved as it finishes, so leaving after one of three keeps that one in the record.
    GameRevivalManager::Instance().IncrementAdCount(_gameLevel, GameDataManager::GameType());
    ShowAdProgress();
    // With adTimes 3, the step from 1 to 2 only refreshes the text; the step from 2 to 3 revives.
    if (_adTimes != _configInfo.adTimes) return;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL);
    ClosePopup();
}

void GameRevival::OnBtnCoinClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    GameDataManager& data = GameDataManager::Instance();
    // Owning exactly the price is enough. When short, the popup stays open beneath the store, so
    // the player can return and pay.
    if (data.GetCoins() < static_cast<float>(_configInfo.coins)) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("not_enough_coin_tips"));
        if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::StoreCoinPopup);
        return;
    }
    // The price is taken and the record marked before the event goes out, so its listeners already
    // find usedCoin set.
    data.AddCoins(-static_cast<double>(_configInfo.coins), true);
    GameRevivalManager::Instance().UpdateCoinUsage(_gameLevel, GameDataManager::GameType(), true);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL);
    ClosePopup();
}

void GameRevival::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    if (_isOpenCoins) {
        if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::UIPassLevel);
        ClosePopup();
        return;
    }
    // From the ad offer to the coin offer: the content folds away, switches and grows back.
    _isOpenCoins = true;
    // _isOpenCoins is raised before the animation, because ShowOffer would do it only after the
    // fold; a second close click during those 0.2 seconds already takes the give-up branch.
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("revival")}, {"type", std::string("coins")}});
    qg::GameObject* panel = content.Get();
    if (!panel) {
        ShowOffer(true);
        return;
    }
    Ref<GameRevival> self(this);
    qg::Transform* t = panel->transform();
    // The switch happens at scale 0, where it can't be seen: 0.2 s folding, 0.4 s pause, 0.45 s
    // growing, 1.05 s in all. If the popup is gone when the fold ends, the callback returns before
    // using t.
    qg::DOScale(t, 0.0f, 0.2f).SetEase(qg::Ease::Flash).OnComplete([self, t] {
        GameRevival* popup = self.Get();
        if (!popup) return;
        popup->ShowOffer(true);
        qg::DOScale(t, 1.0f, 0.45f).SetDelay(0.4f).SetEase(qg::Ease::Flash);
    });
}

void GameRevival::ClosePopup() {
    if (closing_) return;
    // Set before Close, so a repeated call or a handler that still fires stops at its closing_
    // check.
    closing_ = true;
    Close(UIConst::GameRevival, 0);
}
