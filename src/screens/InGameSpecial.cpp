/*
 * Offers the photo of a special level in a popup and starts that level when the player confirms.
 * Show puts the parts into their hidden starting state; Start reads the configuration, wires the
 * buttons, fills in the photo and runs Reveal, which animates the parts into place. ShowPhoto
 * keeps its choice in _photoItem, from where the confirm button hands it to the level. Confirm and
 * close both set closing_, after which further clicks on the popup have no effect.
 */
#include "screens/InGameSpecial.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/SpecialLevelManager.h"

#include <exception>
#include <string>

using qg::Ref;
using qg::Transform;

namespace {

void SetActive(const Ref<Transform>& transform, bool active) {
    if (Transform* t = transform.Get()) t->gameObject()->SetActive(active);
}

// A missing record and one that does not parse both come out as "no photo", so a damaged stored
// choice leaves the placeholder up instead of throwing into Start.
std::optional<PhotoItem> ToPhotoItem(const std::optional<qg::Json>& record) {
    if (!record) return std::nullopt;
    try {
        return qg::FromJson<PhotoItem>(*record);
    } catch (const std::exception& e) {
        qg::Log::Warn(std::string("InGameSpecial: the special level's photo is no photo record: ") + e.what());
        return std::nullopt;
    }
}

} // namespace

void InGameSpecial::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("TransTop", TransTop);
    v.Component("TransCenter", TransCenter);
    v.Component("TransBottom", TransBottom);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnRefresh", BtnRefresh);
    v.Component("BtnConfirm", BtnConfirm);
    v.Component("img", img);
    v.Component("video", video);
    v.Object("loading", loading);
    v.Component("waiting", waiting);
    v.Field("waitingImgA", waitingImgA);
    v.Field("waitingImgB", waitingImgB);
}

void InGameSpecial::Show() {
    PopupBase::Show();
    if (qg::Image* backdrop = bg.Get()) {
        // A fade still running would go on writing the alpha and undo the 0 set next.
        qg::DOKill(backdrop);
        backdrop->SetAlpha(0.0f);
    }
    // Only y changes: these are the starting points outside the resting layout, from which Reveal
    // slides the top down to 1045 and the bottom up to -770.
    for (const auto* part : {&TransTop, &TransBottom}) {
        if (Transform* t = part->Get()) {
            const qg::Vec3 p = t->localPosition();
            t->SetLocalPosition({p.x, part == &TransTop ? 1650.0f : -1815.0f, p.z});
        }
    }
    SetActive(TransTop, false);
    SetActive(TransCenter, false);
    SetActive(TransBottom, false);
}

void InGameSpecial::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("specialLevel")}});
    // Must come before ShowPhoto, which looks for a photo by the tag in _configInfo.
    if (const auto& config = GameConst::gameConfig()) _configInfo = config->SpecialLevelInfo;

    ButtonHelper::Wire(BtnClose, this, &InGameSpecial::OnBtnCloseClick);
    ButtonHelper::Wire(BtnRefresh, this, &InGameSpecial::OnBtnRefreshClick);
    ButtonHelper::Wire(BtnConfirm, this, &InGameSpecial::OnBtnConfirmClick);
    if (BtnConfirm) BtnConfirm->gameObject()->SetActive(true);
    // Drawing again makes sense only for a new game; otherwise ShowPhoto would bring back the same
    // stored photo.
    if (BtnRefresh) BtnRefresh->gameObject()->SetActive(SpecialLevelManager::Instance().IsNewGame());

    ShowPhoto();
    StartCoroutine(Reveal());
}

// Timeline: the backdrop starts fading at once, the centre pops up at 0.2 s, and the top and
// bottom slide in from 0.8 to 1.1 s. The second wait of 0.6 s equals the length of the pop, 0.4 +
// 0.2, so a change to one needs the same change to the other.
qg::Routine InGameSpecial::Reveal() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    co_await qg::WaitSeconds{0.2};
    if (Transform* center = TransCenter.Get()) {
        center->gameObject()->SetActive(true);
        auto pop = qg::Tweens::Sequence();
        pop.Append(qg::DOScale(center, 1.3f, 0.4f)).Append(qg::DOScale(center, 1.0f, 0.2f));
    }
    co_await qg::WaitSeconds{0.6};
    for (const auto* part : {&TransTop, &TransBottom}) {
        if (Transform* t = part->Get()) {
            t->gameObject()->SetActive(true);
            qg::DOLocalMoveY(t, part == &TransTop ? 1045.0f : -770.0f, 0.3f).SetEase(qg::Ease::Linear);
        }
    }
}

void InGameSpecial::ShowPhoto() {
    SpecialLevelManager& special = SpecialLevelManager::Instance();
    if (special.IsNewGame()) {
        _photoItem = NetworkLocalCacheManager::GetTextureAsync(_configInfo.tag);
        // An empty result is stored too, so that the manager does not keep an earlier photo that
        // this popup no longer shows.
        special.SetCurrentSelectedPhotoItem(_photoItem ? std::optional<qg::Json>(qg::ToJson(*_photoItem)) : std::nullopt);
    } else {
        _photoItem = ToPhotoItem(special.CurrentSelectedPhotoItem());
    }
    if (qg::Image* placeholder = waiting.Get())
        placeholder->SetSprite(GameDataManager::Instance().IsPlatformGame() ? waitingImgB : waitingImgA);
    // Emptied first, so that a refresh that finds no photo does not leave the previous one over
    // the placeholder.
    if (qg::RawImage* picture = img.Get()) picture->SetTexture(qg::Texture{});
    if (!_photoItem) {
        // The pool is still filling: the placeholder stays (with its loading mark).
        qg::Log::Info("InGameSpecial: no photo of " + _configInfo.tag + " yet");
        return;
    }
    ToolUtilMedia::ShowPhotoUI(img.Get(), video.Get(), loading.Get(), _photoItem, "s", false).Forget();
}

void InGameSpecial::OnBtnRefreshClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    ShowPhoto();
}

// The game type, the photo and the in-game flag have to be set before the page is shown:
// InGameLoading reads the type and the flag to choose its background, and prepares a level only
// when the flag is up. Confirming without a photo is possible and passes on an empty choice.
void InGameSpecial::OnBtnConfirmClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    SpecialLevelManager::Instance().GetGameLevel();
    GameDataManager::GameType() = LevelType::Special;
    GameLevelManager::Instance().SelectBgPhotoItem = _photoItem;
    GameLevelInfoManager::IsInGame() = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
    Close(UIConst::InGameSpecial, 0);
}

// Unlike confirming, this leaves the game type and the in-game flag alone; it saves the special
// level's list under the current game level and stays on the page below.
void InGameSpecial::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    SpecialLevelManager::Instance().SaveListToPrefs(GameDataManager::Instance().GetGameLevel());
    Close(UIConst::InGameSpecial, 0);
}
