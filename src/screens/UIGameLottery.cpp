/*
 * Runs a prize wheel whose spin buttons first start a spin and then claim its result. PlayAni
 * draws the sector before the wheel moves, SpinWheel turns to it, and the completion callback
 * stores it in _getRewardIndex and sets state to 2. The claim reaches GetReward straight from the
 * button or, once the free claims are used up, through the ad result in OnAdFinish. A photo award
 * continues in the WinPhoto coroutine, which can outlive the popup, so it and the callbacks hold a
 * Ref and look the popup up again before touching it.
 */
#include "screens/UIGameLottery.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameToolManager.h"
#include "content/GamePhotoManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoItem.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <utility>

using qg::Ref;

namespace {

// std::to_chars without a precision gives the shortest text that reads back as the same float, so
// 5.0 becomes "5" and 2.5 stays "2.5". It writes no terminating zero, hence the string is built up
// to result.ptr.
std::string Shortest(float value) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Diamonds and tools are paid in whole units, so their float amounts pass through here; coins are
// handed on unrounded.
int RoundAmount(float value) {
    return Rounding::ToInt(value);
}

// A null object gives a null child, so callers need to test just the result.
qg::Transform* Child(qg::GameObject* object, const char* path) {
    return object ? object->transform()->Find(path) : nullptr;
}

template <class T>
T* ChildComponent(qg::GameObject* object, const char* path) {
    qg::Transform* child = Child(object, path);
    return child ? child->gameObject()->GetComponent<T>() : nullptr;
}

} // namespace

// The spin's duration and turn counts are visited and can come from the template; easeType and the
// three key strings are not, so they start from the header's values.
void UIGameLottery::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnBgClose", BtnBgClose);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnSpin", BtnSpin);
    v.Component("BtnSpinC", BtnSpinC);
    v.Component("BtnShowPhoto", BtnShowPhoto);
    v.Component("TxtBtn", TxtBtn);
    v.Component("TxtBtnC", TxtBtnC);
    v.Object("GoAd", GoAd);
    v.Component("Wheel", Wheel);
    v.ObjectList("GoAwards", GoAwards);
    v.Component("photoShow", photoShow);
    v.Component("photoMask", photoMask);
    v.Field("pA", pA);
    v.Field("pB", pB);
    v.Field("icons", icons);
    v.Field("spinDuration", spinDuration);
    v.Field("minSpins", minSpins);
    v.Field("maxSpins", maxSpins);
}

void UIGameLottery::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_LOTTERY_BY_AD, {this, &UIGameLottery::OnAdFinish});
    registered_ = true;

    Ref<UIGameLottery> self(this);
    // Skips buttons the template lacks. The listener resolves the Ref on each click, so a click
    // arriving after the popup is gone does nothing.
    auto bind = [&self](const Ref<qg::Button>& button, void (UIGameLottery::*handler)()) {
        if (!button) return;
        button->onClick.AddListener([self, handler] {
            if (UIGameLottery* popup = self.Get()) (popup->*handler)();
        });
    };
    bind(BtnBgClose, &UIGameLottery::OnBtnCloseClick);
    bind(BtnClose, &UIGameLottery::OnBtnCloseClick);
    bind(BtnSpin, &UIGameLottery::OnBtnSpinClick);
    bind(BtnSpinC, &UIGameLottery::OnBtnSpinClick);
    bind(BtnShowPhoto, &UIGameLottery::OnBtnShowPhotoClick);

    // Copied once and before the sectors are filled, so what the wheel shows and what it later
    // pays come from the same awards.
    if (GameConst::gameConfig()) configInfo = GameConst::gameConfig()->GameLottery;
    if (!HasAllSectors()) {
        qg::Log::Warn("UIGameLottery: GameLottery has " + std::to_string(configInfo.awards.size()) +
                      " awards for 8 sectors; the wheel cannot be spun");
        // OnBtnSpinClick tests HasAllSectors as well, so the rule does not rest on the buttons'
        // state alone.
        for (const auto* button : {&BtnSpin, &BtnSpinC})
            if (*button) (*button)->SetInteractable(false);
    }
    if (GoAd) GoAd->SetActive(false);
    if (photoMask) {
        photoMask->SetSprite(GameDataManager::Instance().IsPlatformGame() ? pB : pA);
        photoMask->gameObject()->SetActive(false);
    }
    for (const auto& sector : GoAwards)
        if (qg::Transform* select = Child(sector.Get(), "selectImg")) select->gameObject()->SetActive(false);
    SetAwardItem();
    ResetWheel();
}

// registered_ pairs the removal with Start: a popup destroyed before Start ran has no handler to
// remove.
void UIGameLottery::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_LOTTERY_BY_AD, {this, &UIGameLottery::OnAdFinish});
    registered_ = false;
    if (photoShow) ToolUtilMedia::VideoRelease(photoShow->Find("bg/video"));
}

void UIGameLottery::SetAwardItem() {
    const bool platform = GameDataManager::Instance().IsPlatformGame();
    // Stops at the shorter of the two lists, so surplus awards or surplus sectors are left alone.
    for (std::size_t i = 0; i < configInfo.awards.size() && i < GoAwards.size(); ++i) {
        qg::GameObject* sector = GoAwards[i].Get();
        if (!sector) continue;
        const AwardsItem& award = configInfo.awards[i];
        // Index into icons. The first matching test wins, and a photo award takes 6 in the
        // platform variant and 5 otherwise. A type that matches none leaves the number text as it
        // was.
        int picture = 0;
        bool showNum = true;
        if (ToolUtil::ContainsAllCharacters(award.type, "coin")) picture = 0;
        else if (ToolUtil::ContainsAllCharacters(award.type, "diamond")) picture = 1;
        else if (ToolUtil::ContainsAllCharacters(award.type, "Remove")) picture = 2;
        else if (ToolUtil::ContainsAllCharacters(award.type, "Refresh")) picture = 3;
        else if (ToolUtil::ContainsAllCharacters(award.type, "undo")) picture = 4;
        else if (ToolUtil::ContainsAllCharacters(award.type, "pic")) picture = platform ? 6 : 5;
        else showNum = false;
        if (showNum)
            if (auto* text = ChildComponent<qg::Text>(sector, "TxtNum")) text->SetText("x" + Shortest(award.num));
        if (auto* icon = ChildComponent<qg::Image>(sector, "icon"); icon && picture < static_cast<int>(icons.size())) {
            icon->SetSprite(icons[static_cast<std::size_t>(picture)]);
            icon->SetNativeSize();
        }
    }
}

void UIGameLottery::ResetWheel() {
    if (Wheel) {
        // The tween has to go first, or a turn still running would overwrite the zero angle on its
        // next step.
        qg::DOKill(Wheel.Get());
        Wheel->SetLocalRotationZ(0);
    }
    isSpinning = false;
}

void UIGameLottery::SetButtonTexts(const std::string& key) {
    const std::string text = ToolUtil::GetConfigLanStr(key);
    if (TxtBtn) TxtBtn->SetText(text);
    if (TxtBtnC) TxtBtnC->SetText(text);
}

void UIGameLottery::OnBtnSpinClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Taps during a spin are dropped here, so a second spin cannot start and nothing can be
    // claimed before the wheel stops.
    if (isSpinning || !HasAllSectors()) return;
    if (state == 0) {
        ResetWheel();
        // The count is compared before GetReward raises it: with freeTimes 2, counts of 0 and 1
        // are paid at once and a count of 2 goes to the ad.
        PlayAni();
    } else if (state == 2 && GameDataManager::Instance().GetLeftSpinSaveTimes() < configInfo.freeTimes) {
        state = 0;
        SetButtonTexts(key1);
        if (GoAd) GoAd->SetActive(false);
        GetReward();
    } else if (state == 2) {
        // state stays 2 while the ad runs, so a failed ad leaves the prize waiting and the next
        // tap offers the ad again.
        ShowAdManager::Instance().CheckShowAd(configInfo.adType, EventName::EVENT_GAME_LOTTERY_BY_AD, std::any(0));
    }
}

void UIGameLottery::PlayAni() {
    SetButtonTexts(key2);
    isSpinning = true;
    const int target = qg::Random::Range(0, kSectors);
    Ref<UIGameLottery> self(this);
    // The sector becomes claimable in this callback and not when it is drawn, so a popup destroyed
    // in mid-spin pays nothing.
    SpinWheel(target, [self](int sector) {
        UIGameLottery* popup = self.Get();
        if (!popup) return;
        popup->state = 2;
        popup->_getRewardIndex = sector;
        popup->SetButtonTexts(popup->key3);
        if (popup->GoAd)
            popup->GoAd->SetActive(GameDataManager::Instance().GetLeftSpinSaveTimes() >= popup->configInfo.freeTimes);
        if (sector >= 0 && sector < static_cast<int>(popup->GoAwards.size()))
            if (auto* select = ChildComponent<qg::Image>(popup->GoAwards[static_cast<std::size_t>(sector)].Get(), "selectImg")) {
                // Made transparent before it is activated, so the highlight fades in from nothing
                // instead of flashing at full strength.
                select->SetAlpha(0.0f);
                select->gameObject()->SetActive(true);
                qg::DOFade(select, 1.0f, 0.2f);
            }
    });
}

// Brings the angle into one turn and counts whole eighths: 1575 leaves 135 and gives sector 3,
// while -45 becomes 315 and gives 7. The final modulo matters when a tiny negative angle rounds up
// to 360, which would otherwise give 8.
int UIGameLottery::SectorAt(float angle) {
    const float turned = std::fmod(angle, 360.0f);
    int sector = static_cast<int>(std::floor((turned < 0 ? turned + 360.0f : turned) / 45.0f)) % kSectors;
    return sector;
}

void UIGameLottery::SpinWheel(int targetSector, std::function<void(int)> onComplete) {
    const int turns = qg::Random::Range(minSpins, maxSpins + 1);
    // Sector 3 with 3 drawn turns gives 135 + 360 + 1080 = 1575 degrees. The whole turns do not
    // change where the wheel stops; they rely on ResetWheel having put it at 0 first.
    const float angle = static_cast<float>(targetSector) * 45.0f + 360.0f + static_cast<float>(turns) * 360.0f;
    // Without a wheel the draw still counts: the result is delivered at once, with no animation.
    if (!Wheel) {
        isSpinning = false;
        if (onComplete) onComplete(targetSector);
        return;
    }
    Ref<UIGameLottery> self(this);
    qg::DOLocalRotateZ(Wheel.Get(), angle, spinDuration, qg::RotateMode::FastBeyond360)
        .SetEase(easeType)
        .OnComplete([self, targetSector, onComplete = std::move(onComplete)] {
            UIGameLottery* popup = self.Get();
            if (!popup) return;
            // The angle is read back for the log alone; the callback gets the drawn sector, so
            // rounding in the rotation cannot change the prize.
            const float finalAngle = popup->Wheel ? popup->Wheel->localRotationZ() : 0.0f;
            qg::Log::Info("target: " + std::to_string(targetSector) + ", result: " + std::to_string(SectorAt(finalAngle)));
            popup->isSpinning = false;
            if (onComplete) onComplete(targetSector);
        });
}

// Callers check state and set it back to 0; this method does neither. The claim is counted before
// the award is looked at, so a photo prize that ends without a photo has still used one up.
void UIGameLottery::GetReward() {
    GameDataManager::Instance().AddGameLotteryTimes();
    for (const auto& sector : GoAwards)
        if (qg::Transform* select = Child(sector.Get(), "selectImg")) select->gameObject()->SetActive(false);
    if (_getRewardIndex < 0 || _getRewardIndex >= static_cast<int>(configInfo.awards.size())) {
        qg::Log::Warn("UIGameLottery: sector " + std::to_string(_getRewardIndex) + " has no award; nothing is paid");
        return;
    }
    const AwardsItem award = configInfo.awards[static_cast<std::size_t>(_getRewardIndex)];
    if (award.type == "pic") {
        ShowGetPic();
        return;
    }
    // These tests are independent, unlike the else chain in SetAwardItem, so each one that matches
    // pays.
    if (ToolUtil::ContainsAllCharacters(award.type, "coin")) GameDataManager::Instance().AddCoins(award.num, true);
    if (ToolUtil::ContainsAllCharacters(award.type, "diamond"))
        GameDataManager::Instance().AddDiamonds(RoundAmount(award.num), true);
    if (ToolUtil::ContainsAllCharacters(award.type, "Remove")) GameToolManager::Instance().AddGameRemove(RoundAmount(award.num));
    if (ToolUtil::ContainsAllCharacters(award.type, "Refresh"))
        GameToolManager::Instance().AddGameRefresh(RoundAmount(award.num));
    if (ToolUtil::ContainsAllCharacters(award.type, "undo")) GameToolManager::Instance().AddGameUndo(RoundAmount(award.num));
}

void UIGameLottery::ShowGetPic() {
    // Blocks dismissal of the panel until NoPhotoPrize or the end of WinPhoto sets the flag again.
    _isDownSuss = false;
    if (BtnShowPhoto) {
        qg::Transform* panel = BtnShowPhoto->gameObject()->transform();
        BtnShowPhoto->gameObject()->SetActive(true);
        panel->SetLocalScale({0, 0, 1});
        qg::DOScale(panel, 1.0f, 0.3f);
    }
    if (photoMask) photoMask->gameObject()->SetActive(true);
    // The conditional yields a temporary vector, and binding it to the reference keeps it alive to
    // the end of the method, also when there is no configuration.
    const auto& tags = GameConst::gameConfig() ? GameConst::gameConfig()->SvipInfo.tag : std::vector<std::string>{};
    if (tags.empty() || tags.front().empty()) {
        qg::Log::Warn("UIGameLottery: SvipInfo has no tag; the photo prize has no photo");
        NoPhotoPrize();
        return;
    }
    std::optional<PhotoItem> photo = NetworkLocalCacheManager::GetTextureAsync(tags.front());
    if (!photo) {
        qg::Log::Warn("UIGameLottery: no photo of \"" + tags.front() + "\" in store; the photo prize pays nothing");
        NoPhotoPrize();
        return;
    }
    WinPhoto(Ref<UIGameLottery>(this), *photo).Forget();
}

void UIGameLottery::NoPhotoPrize() {
    // Set although no photo came, because the panel is already open and a tap could not close it
    // otherwise.
    _isDownSuss = true;
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, std::string(ToolUtil::GetConfigLanStr("no_photo_prize")));
}

// Takes the photo by value because the coroutine runs on after ShowGetPic has returned and its
// local copy is gone.
qg::Task<void> UIGameLottery::WinPhoto(Ref<UIGameLottery> self, PhotoItem photo) {
    const ImageInfo info = photo.imageInfoDetail->imageInfo;
    const bool video = info.IsVideo();
    std::string failure;
    try {
        // A picture needs both sizes, fetched one after the other, and a failure of either loses
        // the prize; a video is a single file.
        if (!video) {
            auto large = V4PhotoLoader::DownloadFileAsync(info.id, info.l, "l");
            co_await large;
            auto small = V4PhotoLoader::DownloadFileAsync(info.id, info.s, "s");
            co_await small;
        } else {
            auto file = V4PhotoLoader::DownloadFilePathAsync(info.id, info.v);
            co_await file;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        qg::Log::Warn("UIGameLottery: the won photo " + std::to_string(info.id) + " could not be fetched: " + failure);
        if (UIGameLottery* popup = self.Get()) popup->NoPhotoPrize();
        co_return;
    }
    // The popup may have gone while the photo came: the photo is won all the same.
    if (UIGameLottery* popup = self.Get(); popup && popup->photoShow) {
        if (popup->photoMask) popup->photoMask->gameObject()->SetActive(false);
        qg::Transform* panel = popup->photoShow.Get();
        if (qg::Transform* mark = panel->Find("imgGif")) mark->gameObject()->SetActive(video);
        qg::Transform* img = panel->Find("bg/img");
        ToolUtilMedia::ShowPhotoCharacter(img ? img->gameObject()->GetComponent<qg::RawImage>() : nullptr,
                                          panel->Find("bg/video"), nullptr, info.id, "l", false, true)
            .Forget();
    }
    // Needs no popup, so it stands outside the check above.
    if (GamePhotoManager* photos = GamePhotoManager::Instance())
        photos->AddToMyPhotos(GamePhotoItem{LevelType::Lottery, -1, info.id});
    if (UIGameLottery* popup = self.Get()) popup->_isDownSuss = true;
}

void UIGameLottery::OnBtnShowPhotoClick() {
    if (!_isDownSuss) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (!BtnShowPhoto) return;
    qg::GameObject* panel = BtnShowPhoto->gameObject();
    // The callback needs the panel alone, and the panel may be destroyed during the 0.3 seconds of
    // shrinking.
    Ref<qg::GameObject> held(panel);
    qg::DOScale(panel->transform(), 0.0f, 0.3f).OnComplete([held] {
        if (qg::GameObject* object = held.Get()) object->SetActive(false);
    });
}

void UIGameLottery::OnAdFinish(std::uint32_t, const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    // A repeated ad result finds state 0 here and cannot pay the same spin twice.
    if (state != 2) return;  // nothing waits to be claimed
    GetReward();
    state = 0;
    SetButtonTexts(key1);
    if (GoAd) GoAd->SetActive(false);
}

void UIGameLottery::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Close(UIConst::UIGameLottery, 0);
}
