/*
 * Runs the popup at the end of a board. Start reads the outcome once into win_, picks the reward
 * entry and plays the entrance of the win card, the failed card or the History view. On the win
 * card the reward is paid by GetReward once an ad reports back, and the next button leads to a
 * download card where the photo is saved through the VIP, coin or ad route, which meet in Save.
 * Lookups after a win use the level number minus one, since the current level then counts as the
 * next one. The exits end in ClosePopup, whose closing_ flag makes the main buttons ignore further
 * taps.
 */
#include "board/GameResult.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameRevivalManager.h"
#include "board/MapManager.h"
#include "content/GameLevelManager.h"
#include "content/ImageLoader.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "progression/PiggyBankManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using qg::Ref;

namespace {

// Where the title ribbon comes to rest: just above the card, clear of the close button.
constexpr float kRibbonY = 560;

bool Contains(const std::vector<int>& list, int value) { return std::find(list.begin(), list.end(), value) != list.end(); }

// Amounts as plain decimal text: whole numbers without a fraction.
std::string Amount(float value) {
    // 60 becomes "60", while 2.5 is first printed as "2.500000" and then loses its zeros. Whole
    // numbers leave early because stripping alone would turn them into "60." with a dangling
    // point.
    if (std::floor(value) == value) return std::to_string(static_cast<long long>(value));
    std::string text = std::to_string(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    return text;
}

void SetText(const Ref<qg::Text>& text, const std::string& value) {
    if (qg::Text* t = text.Get()) t->SetText(value);
}

// These helpers accept null, so an object absent from the template is passed over and the rest of
// the popup carries on.
void SetShown(qg::GameObject* o, bool shown) {
    if (o) o->SetActive(shown);
}
void SetShown(qg::Transform* t, bool shown) {
    if (t) t->gameObject()->SetActive(shown);
}
void SetShown(qg::Button* b, bool shown) {
    if (b) b->gameObject()->SetActive(shown);
}

// Keeps x but resets z to 0.
void SetLocalY(qg::Transform* t, float y) {
    if (!t) return;
    const qg::Vec3 p = t->localPosition();
    t->SetLocalPosition({p.x, y, 0});
}

void ScaleTo(qg::Transform* t, float scale) {
    if (t) t->SetLocalScale({scale, scale, 1});
}

// Reads the current selection anew at each call; an empty result means there is no photo to show
// or save.
std::optional<PhotoItem> SelectedPhoto() { return GameLevelManager::Instance().SelectBgPhotoItem; }

} // namespace

void GameResult::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Object("GoWin", GoWin);
    v.Component("BtnNext", BtnNext);
    v.Component("TxtWinCoin", TxtWinCoin);
    v.Component("WinCenter", WinCenter);
    v.Component("WinTop", WinTop);
    v.Component("WinBottom", WinBottom);
    v.Component("TogSavePiggy", TogSavePiggy);
    v.Object("GoFailed", GoFailed);
    v.Component("BtnRestart", BtnRestart);
    v.Component("BtnReceived", BtnReceived);
    v.Object("GoDownload", GoDownload);
    v.Component("ImgDown", ImgDown);
    v.Component("video", video);
    v.Component("BtnAd", BtnAd);
    v.Component("BtnNextLevel", BtnNextLevel);
    v.Component("BtnCoin", BtnCoin);
    v.Component("TxtCoin", TxtCoin);
    v.Component("TxtDiamond", TxtDiamond);
    v.Component("BtnVIP", BtnVIP);
    v.Object("GoLoading", GoLoading);
    v.Component("downTop", downTop);
    v.Component("downCenter", downCenter);
    v.Component("downBottom", downBottom);
    v.Object("GoHistory", GoHistory);
    v.Component("historyImg", historyImg);
    v.Component("historyVideo", historyVideo);
    v.Component("hCImg", hCImg);
    v.Component("hCVideo", hCVideo);
    v.Component("BtnHistory", BtnHistory);
}

// The bank counts as full at the largest quota, wherever it stands in the list: {100, 500, 300}
// gives 500. Without a configuration or quotas the mark is 0, which leaves no room and so turns
// saving to the bank off.
float GameResult::PiggyFullMark() {
    if (!GameConst::gameConfig()) return 0;
    const std::vector<int>& quota = GameConst::gameConfig()->PiggyBankInfo.quota;
    if (quota.empty()) return 0;
    return static_cast<float>(*std::max_element(quota.begin(), quota.end()));
}

void GameResult::Start() {
    // Kept for the popup's whole life, so the shared result can change later without mixing the
    // win and failed paths.
    win_ = MapManager::isGameWin();
    const int level = GameDataManager::Instance().GetGameLevel();
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string(win_ ? "winnew" : "failed")}});
    GameRevivalManager::Instance().DeleteLevelData(level, GameDataManager::GameType());

    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD, {this, &GameResult::OnReceivedByAd});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_RESULT_DOWNLOAD_PHOTOS_AD, {this, &GameResult::OnDownloadByAd});
    // OnDestroy unregisters only after Start has come this far.
    registered_ = true;
    Ref<GameResult> self(this);
    ButtonHelper::Wire(BtnClose, this, &GameResult::OnBtnCloseClick);
    // The History view's button shares the close handler, so it also leads to the lobby.
    ButtonHelper::Wire(BtnHistory, this, &GameResult::OnBtnCloseClick);
    ButtonHelper::Wire(BtnNext, this, &GameResult::OnBtnNextClick);
    ButtonHelper::Wire(BtnRestart, this, &GameResult::OnBtnRestartClick);
    ButtonHelper::Wire(BtnReceived, this, &GameResult::OnBtnReceivedClick);
    ButtonHelper::Wire(BtnVIP, this, &GameResult::OnBtnVIPClick);
    ButtonHelper::Wire(BtnAd, this, &GameResult::OnBtnAdClick);
    ButtonHelper::Wire(BtnNextLevel, this, &GameResult::OnBtnNextLevelClick);
    ButtonHelper::Wire(BtnCoin, this, &GameResult::OnBtnCoinClick);
    if (qg::Toggle* piggy = TogSavePiggy.Get())
        piggy->onValueChanged.AddListener([self](bool on) {
            // Fires on later changes only; the starting value is worked out at the end of Start.
            // The Ref is checked because the listener holds no claim on the popup's life.
            if (GameResult* popup = self.Get()) popup->_saveToPiggy = on;
        });

    winRate = 3;
    const std::shared_ptr<GameConfig> config = GameConst::gameConfig();
    if (config) configInfo = config->finishre;
    // After a win the finished level is one below the current one; after a loss the current level
    // is the one just played.
    const int awardLevel = win_ ? level - 1 : level;
    if (config && !config->ResultReward.empty()) {
        // The last entry stands in for levels without an entry of their own. With entries for
        // levels 1 to 10, level 25 gets the tenth; among duplicates the first match counts.
        awardConfigInfo = config->ResultReward.back();
        for (const ResultRewardItem& entry : config->ResultReward)
            if (entry.level == awardLevel) {
                awardConfigInfo = entry;
                break;
            }
    }

    // Cards start at scale 0 and the upper and lower parts far outside their resting places. This
    // has to happen before the entrance sequences start, since they animate from wherever the
    // objects stand.
    ScaleTo(WinCenter.Get(), 0);
    ScaleTo(downCenter.Get(), 0);
    SetLocalY(WinTop.Get(), 2000);
    SetLocalY(WinBottom.Get(), -1700);
    SetLocalY(downTop.Get(), 1900);
    SetLocalY(downBottom.Get(), -1900);
    SetShown(GoWin.Get(), win_);
    if (GoFailed) ScaleTo(GoFailed->transform(), 0);
    SetShown(GoFailed.Get(), !win_);
    SetShown(GoDownload.Get(), false);
    SetShown(GoHistory.Get(), false);

    if (win_) {
        // A History win shows the photo alone: reward amounts and the download card are not
        // prepared.
        if (GameDataManager::GameType() == LevelType::History) {
            SetShown(GoWin.Get(), false);
            ShowHistoryView();
        } else {
            PlayWinAnimation();
            GameLevelManager::LastLevelPhotoItem(SelectedPhoto());
            // Takes the first award of the given type and does not add up repeated ones; a type
            // that is not listed gives 0.
            auto firstOf = [&](const char* type) {
                for (const AwardsItem& award : awardConfigInfo.awards)
                    if (award.type == type) return award.num;
                return 0.0f;
            };
            // The tripled amount is what is both displayed and later paid: an award of 20 coins
            // shows and pays 60.
            winCoin = firstOf("coin") * static_cast<float>(winRate);
            winDiamond = firstOf("diamond") * static_cast<float>(winRate);
            SetText(TxtWinCoin, Amount(winCoin));
            SetText(TxtDiamond, Amount(winDiamond));
            PrepareDownloadView();
        }
    } else {
        PlayFailedAnimation();
    }
    const bool toggleOn = TogSavePiggy ? TogSavePiggy->isOn() : true;
    // A missing toggle counts as on. When the player flips the toggle later, the room in the bank
    // is not checked again there; GetReward limits the share instead.
    _saveToPiggy = toggleOn && PiggyBankManager::PiggyBankHas() < PiggyFullMark();
}

void GameResult::OnDestroy() {
    if (!registered_) return;
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD, {this, &GameResult::OnReceivedByAd});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_RESULT_DOWNLOAD_PHOTOS_AD, {this, &GameResult::OnDownloadByAd});
    registered_ = false;
}

void GameResult::ShowHistoryView() {
    // The view is switched on before the two loads begin and neither is awaited, so the pictures
    // follow when they are ready.
    SetShown(GoHistory.Get(), true);
    ToolUtilMedia::ShowPhotoUI(historyImg.Get(), historyVideo.Get(), nullptr, SelectedPhoto(), "l", false).Forget();
    ToolUtilMedia::ShowPhotoUI(hCImg.Get(), hCVideo.Get(), nullptr, SelectedPhoto(), "s", false).Forget();
}

void GameResult::PrepareDownloadView() {
    if (GameConst::gameConfig()) downConfigInfo = GameConst::gameConfig()->DownloadFinish;
    // The finished level, held at 1 or more because it is used below as a 1-based position in the
    // price list.
    const int level = std::max(GameDataManager::Instance().GetGameLevel() - 1, 1);
    const std::vector<float>& prices = downConfigInfo.coin;
    // With 5 prices, level 3 takes the third and level 9 the last; level 5 also goes through
    // back(), which is the same fifth entry. An empty list leaves downCoin as it was.
    if (!prices.empty()) downCoin = level < static_cast<int>(prices.size()) ? prices[static_cast<std::size_t>(level - 1)] : prices.back();
    SetText(TxtCoin, Amount(downCoin));
    downAdtype = static_cast<int>(AdType::Int);
    // The order of the two tests matters: a level found in both lists ends up with RAndI, and one
    // found in neither keeps Int.
    if (Contains(downConfigInfo.reward, level)) downAdtype = static_cast<int>(AdType::Reward);
    if (Contains(downConfigInfo.reward2int, level)) downAdtype = static_cast<int>(AdType::RAndI);
    ToolUtilMedia::ShowPhotoUI(ImgDown.Get(), video.Get(), GoLoading.Get(), SelectedPhoto(), "s", false).Forget();
    // Tied to the popup's lifetime because the fetch writes into _bytes when it resumes. It starts
    // early so that the picture is likely at hand when the player chooses to save.
    FetchPhotoBytes().TieTo(Lifetime()).Forget();
}

qg::Task<void> GameResult::FetchPhotoBytes() {
    // The local copy keeps the photo alive across the await even if the selection changes
    // meanwhile.
    const std::optional<PhotoItem> photo = SelectedPhoto();
    if (!photo) co_return;
    try {
        _bytes = co_await ImageLoader::GetPhotoBytes(*photo, "l");
    } catch (const std::exception& e) {
        // A failed fetch is not fatal: _bytes stays unset, and saving a picture then reports a
        // failure to the player.
        qg::Log::Warn(std::string("GameResult: the photo's picture could not be fetched: ") + e.what());
    }
}

// Timeline: the card pops up at 0.2 s and settles at 0.8 s, then after a pause the ribbon and the
// lower part slide in from 1.4 s to 1.7 s.
void GameResult::PlayWinAnimation() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    Ref<GameResult> self(this);
    qg::Tweens::Sequence()
        .AppendInterval(0.2f)
        .AppendCallback([self] {
            GameResult* popup = self.Get();
            // Ends this step alone; the later step still brings in the ribbon and the lower part.
            if (!popup || !popup->WinCenter) return;
            qg::Transform* center = popup->WinCenter.Get();
            SetShown(center, true);
            // A separate sequence started inside a callback does not lengthen the outer one, so
            // the interval that follows has to cover its 0.6 s before adding the pause.
            qg::Tweens::Sequence().Append(qg::DOScale(center, 1.3f, 0.4f)).Append(qg::DOScale(center, 1.0f, 0.2f));
        })
        .AppendInterval(0.6f + 0.6f)
        .AppendCallback([self] {
            GameResult* popup = self.Get();
            if (!popup) return;
            if (qg::Transform* top = popup->WinTop.Get()) {
                SetShown(top, true);
                qg::DOLocalMoveY(top, kRibbonY, 0.3f).SetEase(qg::Ease::Linear);
            }
            if (qg::Transform* bottom = popup->WinBottom.Get()) {
                SetShown(bottom, true);
                qg::DOLocalMoveY(bottom, -450, 0.3f).SetEase(qg::Ease::Linear);
            }
        })
        .SetLink(gameObject()->LifeToken(), gameObject()->transform());
}

void GameResult::PlayFailedAnimation() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    if (!GoFailed) return;
    qg::Transform* failed = GoFailed->transform();
    // Here the scaling belongs to the sequence itself, which holds a raw pointer to the card. The
    // link to the popup's life token stops it from running on after the popup is gone.
    qg::Tweens::Sequence()
        .AppendInterval(0.2f)
        .Append(qg::DOScale(failed, 1.3f, 0.3f))
        .Append(qg::DOScale(failed, 1.0f, 0.2f))
        .SetLink(gameObject()->LifeToken(), gameObject()->transform());
}

// Shrinks the win card before the download card appears. With the win card present, the new card
// pops up at 0.4 s, settles at 1.1 s, and its upper and lower parts slide in from 1.7 s.
void GameResult::PlayDownloadAnimation() {
    Ref<GameResult> self(this);
    qg::SequenceRef seq = qg::Tweens::Sequence();
    if (GoWin) seq.Append(qg::DOScale(GoWin->transform(), 0.0f, 0.2f));
    seq.AppendInterval(0.2f)
        .AppendCallback([self] {
            GameResult* popup = self.Get();
            if (!popup) return;
            // The balance is read when the card appears and not at the tap, so coins paid out in
            // between are counted. A balance equal to the price is enough, matching the test in
            // OnBtnCoinClick, and the ad button takes the place of the coin button otherwise.
            const float coins = GameDataManager::Instance().GetCoins();
            SetShown(popup->BtnCoin.Get(), popup->downCoin <= coins);
            SetShown(popup->BtnAd.Get(), popup->downCoin > coins);
            if (qg::Transform* center = popup->downCenter.Get()) {
                SetShown(center, true);
                qg::Tweens::Sequence().Append(qg::DOScale(center, 1.3f, 0.5f)).Append(qg::DOScale(center, 1.0f, 0.2f));
            }
        })
        .AppendInterval(0.7f + 0.6f)
        .AppendCallback([self] {
            GameResult* popup = self.Get();
            if (!popup) return;
            if (qg::Transform* top = popup->downTop.Get()) {
                SetShown(top, true);
                qg::DOLocalMoveY(top, kRibbonY, 0.3f).SetEase(qg::Ease::Linear);
            }
            if (qg::Transform* bottom = popup->downBottom.Get()) {
                SetShown(bottom, true);
                qg::DOLocalMoveY(bottom, -845, 0.3f).SetEase(qg::Ease::Linear);
            }
        })
        .SetLink(gameObject()->LifeToken(), gameObject()->transform());
}

void GameResult::OnBtnReceivedClick() {
    // The finished level, as this button belongs to the win card. The lists are read as in
    // PrepareDownloadView: reward2int overrides reward.
    const int level = GameDataManager::Instance().GetGameLevel() - 1;
    int kind = static_cast<int>(AdType::Int);
    if (Contains(configInfo.reward, level)) kind = static_cast<int>(AdType::Reward);
    if (Contains(configInfo.reward2int, level)) kind = static_cast<int>(AdType::RAndI);
    ShowAdManager::Instance().CheckShowAd(kind, EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD, 0);
    // Hidden as soon as the ad is requested, without waiting for its result, so that a second tap
    // cannot request the reward again.
    SetShown(BtnReceived.Get(), false);
}

void GameResult::OnReceivedByAd(std::uint32_t, const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    // A payload of another type counts as a failure; a result other than "Failed" pays.
    if (!info || info->result == "Failed") return;
    GetReward();
}

// Splits the coins between the piggy bank and the wallet. It keeps no record of having paid, so it
// must be called once per win.
void GameResult::GetReward() {
    float coins = winCoin;
    if (_saveToPiggy) {
        // With a full mark of 500, 480 in the bank and 60 coins won, the room is 20: the bank gets
        // 20 and the wallet 40. The max keeps the room at 0 for a bank already above the mark.
        const float room = std::max(PiggyFullMark() - PiggyBankManager::PiggyBankHas(), 0.0f);
        const float share = std::min(room, winCoin);
        coins = std::max(winCoin - share, 0.0f);
        PiggyBankManager::AddPiggyHas(share);
    }
    GameDataManager::Instance().AddCoins(coins, true);
    // Diamonds are paid as whole numbers, rounded to nearest with halves going to the even side by
    // default: 0.5 tripled is displayed as 1.5 and paid as 2.
    GameDataManager::Instance().AddDiamonds(static_cast<int>(std::nearbyint(winDiamond)), true);
}

void GameResult::OnBtnNextClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    // Switching the card on here shows no sudden jump, because Start left its centre at scale 0
    // and its other parts moved away.
    SetShown(GoDownload.Get(), true);
    PlayDownloadAnimation();
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("winpic")}});
}

void GameResult::OnBtnVIPClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    Save("vip");
}

void GameResult::OnBtnCoinClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    GameDataManager& data = GameDataManager::Instance();
    // Checked again at the tap, since the balance may have changed after the button was shown.
    // When it falls short the popup stays open behind the store, so the player can come back and
    // try again.
    if (data.GetCoins() < downCoin) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("not_enough_coin_tips"));
        if (GameConst::PopupMgr()) GameConst::PopupMgr()->ShowPopup(UIConst::StoreCoinPopup);
        return;
    }
    data.AddCoins(-static_cast<double>(downCoin), true);
    // Save also sets closing_, which keeps a further tap from charging a second time.
    Save("coin");
}

void GameResult::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    ShowAdManager::Instance().CheckShowAd(downAdtype, EventName::EVENT_GAME_RESULT_DOWNLOAD_PHOTOS_AD, 0);
}

void GameResult::OnDownloadByAd(std::uint32_t, const std::any& data) {
    // An ad ends some time after the tap, and the player may have left by another button
    // meanwhile; the photo is then not saved again.
    if (closing_) return;
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    Save("ad");
}

void GameResult::OnBtnNextLevelClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    LeaveToLobby();
}

void GameResult::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    LeaveToLobby();
}

void GameResult::OnBtnRestartClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    // A restart is offered after a loss, where ClosePopup leaves the page alone, so the game page
    // stays up to receive this message and show its stage again.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);
    ClosePopup();
}

void GameResult::LeaveToLobby() {
    // Needed for a loss, where ClosePopup does not change the page; after a win ClosePopup asks
    // for the same page again.
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::HomePage);
    ClosePopup();
}

void GameResult::ClosePopup() {
    if (closing_) return;
    // Set before the page change and the closing, so that a call coming back in through either of
    // them returns at once.
    closing_ = true;
    if (win_)
        if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::HomePage);
    Close(UIConst::GameResultPopup, 0);
}

void GameResult::Save(const std::string& way) {
    // Started but not awaited: the popup closes straight away and the player learns the outcome
    // from a toast.
    SavePhoto(SelectedPhoto(), _bytes, way).Forget();
    LeaveToLobby();
}

// The parameters are taken by value because the coroutine may still be waiting for the video file
// after the popup has closed. For the same reason the body works on them and the shared services,
// not on the popup's fields.
qg::Task<void> GameResult::SavePhoto(std::optional<PhotoItem> photo, std::optional<Bytes> bytes, std::string way) {
    // Either outcome shows a toast, but only a success is logged with the route used. An early
    // exit reports for itself, while the other paths hand the callback on to DownloadPics.
    auto report = [way](bool ok) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                       ToolUtil::GetConfigLanStr(ok ? "Download successful" : "Download failed"));
        if (ok) IOSManager::Instance().SendBI("download_pic", {{"position", std::string("game_end")}, {"method", way}});
    };
    if (!photo) {
        report(false);
        co_return;
    }
    // A photo without detail information is saved under the name "0" and treated as a picture.
    const std::string name = std::to_string(photo->imageInfoDetail ? photo->imageInfoDetail->imageInfo.id : 0);
    const bool isVideo = photo->imageInfoDetail && !photo->imageInfoDetail->imageInfo.v.empty();
    if (!isVideo) {
        // No picture fetched (yet), or none at all: nothing to save.
        if (!bytes || bytes->empty()) {
            report(false);
            co_return;
        }
        ToolUtilMedia::DownloadPics("", std::move(bytes), name, "png", report);
        co_return;
    }
    std::optional<std::string> path;
    try {
        // A video is saved from a file path, so the fetched picture bytes play no part on this
        // branch.
        path = co_await ImageLoader::LoadFilePathAsync(photo->ToString("v"), "mp4", "");
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("GameResult: the photo's video is not in the cache: ") + e.what());
    }
    // An exception leaves the path unset, so it joins the empty path here and the player gets a
    // single failure message.
    if (!path || path->empty()) {
        report(false);
        co_return;
    }
    ToolUtilMedia::DownloadPics(*path, std::nullopt, name, "mp4", report);
}
