/*
 * Runs the popup that ends a side level, from its entrance to the way out. Start reads whether the
 * level was won, puts the parts in their starting places, loads the awards and plays the win or
 * the loss entrance. After a win, taking the awards pays them and moves on to the photo view,
 * where the photo can be saved. The ways out share the closing_ latch through BeginClose, so only
 * one of them takes effect; a save keeps the popup open until SaveAsync calls Leave.
 */
#include "screens/SideLevelResult.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameRevivalManager.h"
#include "board/GameToolManager.h"
#include "board/MapManager.h"
#include "content/GameLevelManager.h"
#include "content/ImageLoader.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

using qg::GameObject;
using qg::Ref;
using qg::Transform;

namespace {

// Where the win view's ribbon comes to rest: just above the awards, clear of the close button.
constexpr float kWinRibbonY = 360;

void SetActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.Get()) o->SetActive(active);
}
void SetActive(const Ref<Transform>& transform, bool active) {
    if (Transform* t = transform.Get()) t->gameObject()->SetActive(active);
}
// Keeps x but sets z to 0; a missing part is skipped, as in the other helpers here.
void PutAtY(const Ref<Transform>& transform, float y) {
    if (Transform* t = transform.Get()) {
        const qg::Vec3 p = t->localPosition();
        t->SetLocalPosition({p.x, y, 0});
    }
}
void ScaleTo0(const Ref<Transform>& transform) {
    if (Transform* t = transform.Get()) t->SetLocalScale({0, 0, 1});
}
// Grows to 1.3 and settles at 1.
void Pop(Transform* t, float grow, float settle) {
    // The steps run one after the other, so the whole pop lasts grow + settle seconds, and it
    // starts from whatever scale the part has now.
    if (!t) return;
    auto pop = qg::Tweens::Sequence();
    pop.Append(qg::DOScale(t, 1.3f, grow)).Append(qg::DOScale(t, 1.0f, settle));
}
// Activates the part before moving it, since Start leaves some parts inactive. The move starts
// from the off-screen place that PutAtY gave it, such as 2000 down to 360 for winTop.
void MoveInY(const Ref<Transform>& transform, float y) {
    if (Transform* t = transform.Get()) {
        t->gameObject()->SetActive(true);
        qg::DOLocalMoveY(t, y, 0.3f).SetEase(qg::Ease::Linear);
    }
}
// An id of 0 counts as no photo. SaveAsync reads imageInfoDetail without a test of its own and
// relies on this check having passed.
bool HasPhoto(const std::optional<PhotoItem>& photo) {
    return photo && photo->imageInfoDetail && photo->imageInfoDetail->imageInfo.id != 0;
}

} // namespace

void SideLevelResult::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnNext", BtnNext);
    v.Component("BtnRestart", BtnRestart);
    v.Component("BtnReceived", BtnReceived);
    v.Component("BtnGet", BtnGet);
    v.Object("GoFailed", GoFailed);
    v.Object("GoWin", GoWin);
    v.Object("GoDownload", GoDownload);
    v.Component("winTop", winTop);
    v.Component("winBottom", winBottom);
    v.Component("downTop", downTop);
    v.Component("downCenter", downCenter);
    v.Component("downBottom", downBottom);
    v.Component("AwardTrans", AwardTrans);
    v.Object("AwardItem", AwardItem);
    v.Component("ImgDown", ImgDown);
    v.Component("video", video);
    v.Object("GoLoading", GoLoading);
    v.Field("awards", awards);
    v.Field("winCoin", winCoin);
    v.Field("winDiamond", winDiamond);
}

// The result is a position in the awards sprites, so that list has to be ordered coin, diamond,
// remove, refresh, undo.
int SideLevelResult::AwardIconIndex(const std::string& type) {
    if (type == "coin") return 0;
    if (type == "diamond") return 1;
    if (type == "remove") return 2;
    if (type == "refresh") return 3;
    if (type == "undo") return 4;
    return 0;
}

// std::to_chars writes the shortest text that reads back as the same float, so 2.5 gives "x2.5"
// and 20 gives "x20". std::to_string would add trailing zeros and serves only if the buffer is too
// small.
std::string SideLevelResult::AwardNumText(float num) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, num);
    return "x" + (error == std::errc{} ? std::string(buffer, end) : std::to_string(num));
}

int SideLevelResult::RoundHalfEven(float value) {
    return Rounding::ToInt(value);
}

// Coins are passed on unrounded; diamonds and tool counts are whole numbers, so they are rounded
// first.
void SideLevelResult::PayAward(const AwardsItem& award) {
    GameDataManager& data = GameDataManager::Instance();
    if (award.type == "coin") data.AddCoins(award.num, true);
    else if (award.type == "diamond") data.AddDiamonds(RoundHalfEven(award.num), true);
    else if (award.type == "Remove") GameToolManager::Instance().AddGameRemove(RoundHalfEven(award.num));
    else if (award.type == "Refresh") GameToolManager::Instance().AddGameRefresh(RoundHalfEven(award.num));
    else if (award.type == "undo") GameToolManager::Instance().AddGameUndo(RoundHalfEven(award.num));
}

void SideLevelResult::SetShown(const Ref<qg::Button>& button, bool shown) {
    if (qg::Button* b = button.Get()) b->gameObject()->SetActive(shown);
}

// The listener holds a Ref and tests it on each click, so a click after the popup has been
// destroyed does nothing.
void SideLevelResult::WireLeave(const Ref<qg::Button>& button) {
    if (!button) return;
    Ref<SideLevelResult> self(this);
    button->onClick.AddListener([self] {
        if (SideLevelResult* popup = self.Get()) popup->OnBtnLeaveClick();
    });
}

void SideLevelResult::Start() {
    // Read once and kept: the reported name, the view shown and the entrance played all follow
    // win_, even if the board changes later.
    win_ = MapManager::isGameWin();
    BeforeStart();
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", win_ ? WinShowName() : LossShowName()}});
    // Done for a win and a loss alike: the level is over, so its saved data goes.
    GameRevivalManager::Instance().DeleteLevelData(GameDataManager::Instance().GetGameLevel(), GameDataManager::GameType());

    Ref<SideLevelResult> self(this);
    WireLeave(BtnClose);
    WireLeave(BtnNext);
    ButtonHelper::Wire(BtnReceived, this, &SideLevelResult::OnBtnReceivedClick);
    ButtonHelper::Wire(BtnRestart, this, &SideLevelResult::OnBtnRestartClick);
    ButtonHelper::Wire(BtnGet, this, &SideLevelResult::OnBtnGetClick);
    WireMore();

    // Hidden until WinSequence brings them in; the offsets below place them out of sight so that
    // MoveInY can slide them into view.
    SetActive(winTop, false);
    SetActive(winBottom, false);
    SetActive(AwardTrans, false);
    PutAtY(winTop, 2000);
    PutAtY(winBottom, -1700);
    PutAtY(downTop, 1900);
    PutAtY(downBottom, -1900);
    ScaleTo0(downCenter);
    SetActive(GoWin, win_);
    // Scaled to nothing before it is activated, or it would show at full size until LossSequence
    // pops it.
    if (GoFailed) GoFailed->transform()->SetLocalScale({0, 0, 1});
    SetActive(GoFailed, !win_);
    SetActive(GoDownload, false);
    // Has to come before FillAwardRow, and before the awards are taken, as both read _awardsItems.
    _awardsItems = LoadAwards();

    if (win_) {
        FillAwardRow();
        const std::optional<PhotoItem> photo = GameLevelManager::Instance().SelectBgPhotoItem;
        // Requested while the win view is still entering, which gives the photo time to load
        // before PhotoSequence opens GoDownload.
        if (HasPhoto(photo))
            ToolUtilMedia::ShowPhotoUI(ImgDown.Get(), video.Get(), GoLoading.Get(), photo, "s", false).Forget();
        StartCoroutine(WinSequence());
    } else {
        StartCoroutine(LossSequence());
    }
}

// Makes one cell per award from the AwardItem template and fills its children by the names "img"
// and "num"; a cell without one of them is shown without that part.
void SideLevelResult::FillAwardRow() {
    GameObject* cellTemplate = AwardItem.Get();
    Transform* row = AwardTrans.Get();
    if (!cellTemplate || !row) return;
    for (const AwardsItem& award : _awardsItems) {
        GameObject* cell = qg::Templates::Instantiate(cellTemplate, row);
        if (!cell) continue;
        cell->SetActive(true);
        if (GameObject* img = cell->Find("img"))
            if (auto* image = img->GetComponent<qg::Image>()) {
                const std::size_t index = static_cast<std::size_t>(AwardIconIndex(award.type));
                // If the sprite list is too short, the cell keeps the template's sprite instead of
                // reading past the end.
                if (index < awards.size()) image->SetSprite(awards[index]);
                image->SetNativeSize();
            }
        if (GameObject* num = cell->Find("num"))
            if (auto* text = num->GetComponent<qg::Text>()) text->SetText(AwardNumText(award.num));
    }
}

// The backdrop fades for 0.5 s while the view starts to pop after 0.2 s, so the two overlap.
qg::Routine SideLevelResult::LossSequence() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    co_await qg::WaitSeconds{0.2};
    if (GameObject* failed = GoFailed.Get()) Pop(failed->transform(), 0.3f, 0.2f);
}

qg::Routine SideLevelResult::WinSequence() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    co_await qg::WaitSeconds{0.2};
    if (Transform* row = AwardTrans.Get()) {
        row->gameObject()->SetActive(true);
        Pop(row, 0.4f, 0.2f);
    }
    // Matches the pop's 0.4 + 0.2 s, so the top and bottom parts slide in just as the awards
    // settle, 0.8 s after the start. Changing one of these times means changing the other.
    co_await qg::WaitSeconds{0.6};
    MoveInY(winTop, kWinRibbonY);
    MoveInY(winBottom, -570);
}

// Swaps the win view for the photo view. The first wait equals the 0.2 s shrink, so GoDownload
// appears once the win view is gone.
qg::Routine SideLevelResult::PhotoSequence() {
    if (GameObject* winView = GoWin.Get()) qg::DOScale(winView->transform(), 0.0f, 0.2f);
    co_await qg::WaitSeconds{0.2};
    SetActive(GoDownload, true);
    if (Transform* center = downCenter.Get()) {
        center->gameObject()->SetActive(true);
        Pop(center, 0.5f, 0.2f);
    }
    // The center's pop takes 0.5 + 0.2 = 0.7 s, so the top and bottom parts set off 0.1 s before
    // it settles.
    co_await qg::WaitSeconds{0.6};
    MoveInY(downTop, 760);
    MoveInY(downBottom, -845);
}

void SideLevelResult::OnBtnReceivedClick() {
    // No click sound and no network check: the awards are the player's already.
    if (received_ || closing_) return;
    // Set before anything is paid, so a second click cannot pay again. The popup stays open
    // afterwards, which is why this flag is separate from closing_.
    received_ = true;
    GameDataManager& data = GameDataManager::Instance();
    data.AddCoins(winCoin, true);
    data.AddDiamonds(RoundHalfEven(winDiamond), true);
    SetShown(BtnReceived, false);
    // These come on top of the fixed winCoin and winDiamond paid above.
    for (const AwardsItem& award : _awardsItems) PayAward(award);
    AfterAwards();
    StartCoroutine(PhotoSequence());
}

void SideLevelResult::OnBtnRestartClick() {
    // The order of the two tests matters: a click that OnButtonClick refuses does not reach
    // BeginClose, so closing_ stays false and the buttons still work.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || !BeginClose()) return;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND, {});
    Close(PopupName(), 0);
}

void SideLevelResult::OnBtnLeaveClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || !BeginClose()) return;
    Leave();
}

void SideLevelResult::OnBtnGetClick() {
    // Latched before the save starts: the popup stays on screen while the file is fetched, and
    // another click must not begin a second save or leave by another way.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || !BeginClose()) return;
    std::optional<PhotoItem> photo = GameLevelManager::Instance().SelectBgPhotoItem;
    if (!HasPhoto(photo)) {
        // Nothing to save: the way on is the same as after a save.
        qg::Log::Warn(std::string(PopupName()) + ": the level has no photo to save");
        Leave();
        return;
    }
    // The photo, position and method are handed over as values now, so the save does not depend on
    // the popup or on the level's selection staying the same.
    SaveAsync(Ref<SideLevelResult>(this), std::move(photo), SavePosition(), SaveMethod()).Forget();
}

// Returns true to the first caller and false to later ones; nothing here sets closing_ back.
bool SideLevelResult::BeginClose() {
    if (closing_) return false;
    closing_ = true;
    return true;
}

// Asks for the home page before closing the popup. A missing page manager skips the page change
// but still lets the popup close.
void SideLevelResult::Leave() {
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::HomePage);
    Close(PopupName(), 0);
}

// Static, with its inputs by value, so it can go on after the popup is destroyed. It looks up the
// file, hands it to DownloadPics with the report callback, then leaves through self if the popup
// still exists. The photo must have passed HasPhoto.
qg::Task<void> SideLevelResult::SaveAsync(Ref<SideLevelResult> self, std::optional<PhotoItem> photo,
                                          std::string position, std::string method) {
    // The completion runs after the popup has gone: it touches nothing of it.
    auto report = [position, method](bool ok) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                         ToolUtil::GetConfigLanStr(ok ? "Download successful" : "Download failed"));
        if (ok) IOSManager::Instance().SendBI("download_pic", {{"position", position}, {"method", method}});
    };
    const bool isVideo = photo->imageInfoDetail->imageInfo.IsVideo();
    const std::string saveId = std::to_string(photo->imageInfoDetail->imageInfo.id);
    // Records only that a file was passed on; whether the save worked is told to report, which may
    // come after the popup has closed.
    bool handedOver = false;
    try {
        // A video is handed over as a file path with type mp4, a picture as the bytes of its "l"
        // size with type png; the argument not used is left empty.
        if (isVideo) {
            auto lookup = ImageLoader::LoadFilePathAsync(photo->ToString("v"), "mp4", "");
            std::optional<std::string> path = co_await lookup;
            if (path) {
                ToolUtilMedia::DownloadPics(*path, std::nullopt, saveId, "mp4", report);
                handedOver = true;
            }
        } else {
            auto lookup = ImageLoader::GetPhotoBytes(*photo, "l");
            std::optional<ImageLoader::Bytes> bytes = co_await lookup;
            if (bytes) {
                ToolUtilMedia::DownloadPics("", std::move(bytes), saveId, "png", report);
                handedOver = true;
            }
        }
    } catch (const std::exception& e) {
        // A failed lookup ends here and not in the caller, so the code below still runs and the
        // popup does not stay open with its buttons latched.
        handedOver = false;
        qg::Log::Warn(std::string("SideLevelResult: the photo's file cannot be had, nothing is saved: ") + e.what());
    }
    if (!handedOver) qg::Log::Warn("SideLevelResult: nothing was saved");
    // Reached after success and failure alike, since closing_ is already set and no other button
    // could close the popup.
    if (SideLevelResult* popup = self.Get()) popup->Leave();
}
