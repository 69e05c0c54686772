/*
 * Runs the photo gallery: a grid with two tabs, a detail view, and panels that confirm a save or a
 * deletion. Much of the work goes through messages: the buttons for saving, wallpaper and deleting
 * announce a click, and the photo to act on arrives in a separate message. That photo is kept in
 * _syncInfo, which the confirm buttons then use. _fullInfo holds the entry the detail view was
 * opened with or later changed to. GoShow and GoDetail take turns, so code that shows one hides
 * the other.
 */
#include "screens/UIGalleryPop.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "content/GamePhotoManager.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TweenShortcuts.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/SimpleList.h"

#include <exception>
#include <utility>

using qg::GameObject;
using qg::Ref;

namespace {

void SetShown(const Ref<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
// A button is shown or hidden through its game object. As in the overload above, a field the
// template left empty is skipped.
void SetShown(const Ref<qg::Button>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}
// Stands first in the handlers that use it, so a refused click changes nothing. OnBtnLikeClick
// does without it.
bool Gate() { return ButtonHelper::Instance().OnButtonClick("btn_click", true); }
// Receivers cast the payload to an exact type, so a photo has to be sent as a GamePhotoItem
// itself, not as a pointer to one.
void Send(std::uint32_t id, const std::any& data = {}) { GameConst::Messenger().SendEvent(id, data); }

} // namespace

void UIGalleryPop::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Object("GoShow", GoShow);
    v.Component("TogAll", TogAll);
    v.Component("TogLike", TogLike);
    v.Object("TxtAllLabel", TxtAllLabel);
    v.Object("TxtLikeLabel", TxtLikeLabel);
    v.Component("ShowRect", ShowRect);
    v.Object("GoDetail", GoDetail);
    v.Object("GoTop", GoTop);
    v.Object("GoBottom", GoBottom);
    v.Component("TxtTop", TxtTop);
    v.Component("BtnBack", BtnBack);
    v.Component("BtnSet", BtnSet);
    v.Component("BtnDelete", BtnDelete);
    v.Component("BtnDown", BtnDown);
    v.Component("BtnVideo", BtnVideo);
    v.Component("BtnLike", BtnLike);
    v.Component("BtnDislike", BtnDislike);
    v.Object("GoDown", GoDown);
    v.Component("TxtDown", TxtDown);
    v.Component("BtnDownload", BtnDownload);
    v.Component("BtnCloseDown", BtnCloseDown);
    v.Object("GoDelete", GoDelete);
    v.Component("TxtDelete", TxtDelete);
    v.Component("ImgDelete", ImgDelete);
    v.Component("videoDelete", videoDelete);
    v.Component("BtnDeleteConfirm", BtnDeleteConfirm);
    v.Component("BtnDeleteCancel", BtnDeleteCancel);
    v.Component("BtnCloseDelete", BtnCloseDelete);
}

// One table serves both directions, so a message added here is also removed in OnDestroy. A handle
// left behind would still point to the destroyed popup.
void UIGalleryPop::RegisterMessages(bool on) {
    auto& bus = GameConst::Messenger();
    const std::pair<std::uint32_t, GameMessenger::MessengerHandle> handlers[] = {
        {EventName::EVENT_GAME_GALLERY_SHOW_FULL, {this, &UIGalleryPop::OnShowFull}},
        {EventName::EVENT_GAME_GALLERY_CHANGE_FULL, {this, &UIGalleryPop::OnChangeShowFull}},
        {EventName::EVENT_GAME_GALLERY_CLICK_DETAIL, {this, &UIGalleryPop::OnDetailClick}},
        {EventName::EVENT_GAME_GALLERY_DOWN_INFO, {this, &UIGalleryPop::OnDetailInfo}},
        {EventName::EVENT_GAME_GALLERY_SET_INFO, {this, &UIGalleryPop::OnSetWalInfo}},
        {EventName::EVENT_GAME_GALLERY_DELETE_INFO, {this, &UIGalleryPop::OnDeleteInfo}},
        {EventName::EVENT_GAME_GALLERY_DELETE_SUSS, {this, &UIGalleryPop::OnDeleteSuss}},
        {EventName::EVENT_GAME_GALLERY_SWITCH_PIC, {this, &UIGalleryPop::OnSwitchPic}},
    };
    for (const auto& [id, handle] : handlers) {
        if (on) bus.RegisterEvent(id, handle);
        else bus.UnRegisterEvent(id, handle);
    }
}

void UIGalleryPop::Start() {
    RegisterMessages(true);
    registered_ = true;
    Ref<UIGalleryPop> self(this);
    ButtonHelper::Wire(BtnClose, this, &UIGalleryPop::OnBtnCloseClick);
    ButtonHelper::Wire(BtnBack, this, &UIGalleryPop::OnBtnBackClick);
    ButtonHelper::Wire(BtnSet, this, &UIGalleryPop::OnBtnSetClick);
    ButtonHelper::Wire(BtnDelete, this, &UIGalleryPop::OnBtnDeleteClick);
    ButtonHelper::Wire(BtnDown, this, &UIGalleryPop::OnBtnDownClick);
    ButtonHelper::Wire(BtnVideo, this, &UIGalleryPop::OnBtnVideoClick);
    // Both buttons lead to the same handler, which finds out from the visible one which way to
    // switch.
    ButtonHelper::Wire(BtnLike, this, &UIGalleryPop::OnBtnLikeClick);
    ButtonHelper::Wire(BtnDislike, this, &UIGalleryPop::OnBtnLikeClick);
    ButtonHelper::Wire(BtnDownload, this, &UIGalleryPop::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnCloseDown, this, &UIGalleryPop::OnBtnCloseDownClick);
    ButtonHelper::Wire(BtnDeleteConfirm, this, &UIGalleryPop::OnBtnDeleteConfirmClick);
    ButtonHelper::Wire(BtnDeleteCancel, this, &UIGalleryPop::OnBtnDeleteCancelClick);
    ButtonHelper::Wire(BtnCloseDelete, this, &UIGalleryPop::OnBtnDeleteCancelClick);

    // Set before the listener exists, so this call can't run OnTogAllClick.
    if (TogAll) TogAll->SetIsOn(true);
    if (TogAll)
        TogAll->onValueChanged.AddListener([self](bool on) {
            // A toggle also reports going off; without the test on `on`, leaving a tab would fill
            // the grid for it again.
            if (on && self) self->OnTogAllClick();
        });
    if (TogLike)
        TogLike->onValueChanged.AddListener([self](bool on) {
            if (on && self) self->OnTogLikeClick();
        });
    if (TogAll) TogAll->SetIsOn(true);
    // The first fill is a direct call and so doesn't depend on a toggle event.
    OnTogAllClick();
    // Hidden here as well, because OnTogAllClick leaves the labels alone when Gate refuses.
    SetShown(TxtLikeLabel, false);
    SetShown(GoShow, true);
    SetShown(GoDetail, false);
    SetShown(GoDown, false);
    SetShown(GoDelete, false);

    // Without a game config, _configInfo keeps its initial values and the two texts below are made
    // from those.
    if (GameConst::gameConfig()) _configInfo = GameConst::gameConfig()->GalleryInfo;
    if (TxtDown) TxtDown->SetText(ToolUtil::GetConfigLanStr(_configInfo.Download.UITips));
    if (TxtDelete) TxtDelete->SetText(ToolUtil::GetConfigLanStr(_configInfo.DeleteUITips));
}

void UIGalleryPop::OnDestroy() {
    if (registered_) RegisterMessages(false);
    registered_ = false;
}

// ---- Tabs -------------------------------------------------------------------------------------------

void UIGalleryPop::OnTogAllClick() {
    if (!Gate()) return;
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("gallery_all")}});
    // Remembered beyond the tab itself: a save passes it on as the position in its statistics
    // event.
    _showWay = "gallery_all";
    SetShown(TxtAllLabel, true);
    SetShown(TxtLikeLabel, false);
    if (ShowRect && GamePhotoManager::Instance()) ShowRect->RefreshItemInfo(GamePhotoManager::Instance()->GetAllMyPhotos());
}

void UIGalleryPop::OnTogLikeClick() {
    if (!Gate()) return;
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("gallery_like")}});
    _showWay = "gallery_like";
    SetShown(TxtAllLabel, false);
    SetShown(TxtLikeLabel, true);
    if (ShowRect && GamePhotoManager::Instance()) ShowRect->RefreshItemInfo(GamePhotoManager::Instance()->GetAllLikePhotos());
}

// ---- The detail view --------------------------------------------------------------------------------

void UIGalleryPop::OnShowFull(std::uint32_t, const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    // Copied, since the message data belongs to the sender and the entry is needed long after this
    // call.
    _fullInfo = *entry;
    SetShown(GoShow, false);
    // The title follows the photo and not the tab: a liked photo opened from the all tab is still
    // headed "Like".
    const bool liked = GamePhotoManager::Instance() && GamePhotoManager::Instance()->IsPhotoLiked(entry->id);
    if (TxtTop) TxtTop->SetText(ToolUtil::GetConfigLanStr(liked ? "Like" : "All"));
    // The view is activated before the message goes out; an object inside it that starts listening
    // on activation would otherwise miss the entry.
    SetShown(GoDetail, true);
    Send(EventName::EVENT_GAME_GALLERY_SHOW_DETAIL, *_fullInfo);
    ShowDetailBtnsAni(true);
}

// Slides the two bars in or out within 0.2 seconds. The start position is set outright, so the
// slide doesn't depend on where an earlier one stopped. When showing, the top bar moves down from
// 1450 to 1160 and the bottom bar up from -1700 to -885; hiding swaps the ends.
void UIGalleryPop::ShowDetailBtnsAni(bool isShow) {
    if (GoTop) {
        GoTop->transform()->SetLocalPosition({0, isShow ? 1450.0f : 1160.0f, 0});
        qg::DOLocalMoveY(GoTop->transform(), isShow ? 1160.0f : 1450.0f, 0.2f).SetEase(qg::Ease::Linear);
    }
    if (GoBottom) {
        GoBottom->transform()->SetLocalPosition({0, isShow ? -1700.0f : -885.0f, 0});
        qg::DOLocalMoveY(GoBottom->transform(), isShow ? -885.0f : -1700.0f, 0.2f).SetEase(qg::Ease::Linear);
    }
}

void UIGalleryPop::OnDetailClick(std::uint32_t, const std::any&) {
    // The old value of _isFull is the wanted visibility of the bars. With false, they slide out
    // and the flag turns true; the next tap passes true and brings them back.
    ShowDetailBtnsAni(_isFull);
    _isFull = !_isFull;
}

void UIGalleryPop::OnSwitchPic(std::uint32_t, const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    _syncInfo = *entry;
    const bool liked = GamePhotoManager::Instance() && GamePhotoManager::Instance()->IsPhotoLiked(entry->id);
    // A switch may come during the short growth started by OnBtnLikeClick. Ending that tween and
    // restoring the scale keeps a button from being left small or growing on under the new photo.
    for (const Ref<qg::Button>* button : {&BtnLike, &BtnDislike})
        if (*button) {
            qg::DOKill((*button)->transform());
            (*button)->transform()->SetLocalScale({1, 1, 1});
        }
    // BtnLike marks a photo that is liked and BtnDislike one that is not, so exactly one of them
    // is meant to be visible.
    SetShown(BtnLike, liked);
    SetShown(BtnDislike, !liked);
}

// Announces the click and swaps the buttons; the liked list is not written here. The visible
// button serves as the state: if BtnLike is active, it is hidden and BtnDislike appears, and the
// reverse otherwise.
void UIGalleryPop::OnBtnLikeClick() {
    Send(EventName::EVENT_GAME_GALLERY_CLICK_LIKE);
    const bool likeShown = BtnLike && BtnLike->gameObject()->activeSelf();
    const Ref<qg::Button>& now = likeShown ? BtnDislike : BtnLike;
    const Ref<qg::Button>& other = likeShown ? BtnLike : BtnDislike;
    SetShown(other, false);
    SetShown(now, true);
    if (now) {
        // Starts at zero width and height so that the button grows to full size in 0.1 seconds.
        now->transform()->SetLocalScale({0, 0, 1});
        qg::DOScale(now->transform(), 1.0f, 0.1f);
    }
}

// Doesn't open the save panel itself. OnDetailInfo does so once a message has brought the photo,
// so _syncInfo is set before the panel's button can be pressed.
void UIGalleryPop::OnBtnDownClick() {
    if (!Gate()) return;
    Send(EventName::EVENT_GAME_GALLERY_CLICK_DOWN);
}

void UIGalleryPop::OnDetailInfo(std::uint32_t, const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    _syncInfo = *entry;
    SetShown(BtnDownload, true);
    SetShown(GoDown, true);
}

void UIGalleryPop::OnBtnDownloadClick() {
    if (!Gate()) return;
    OnDownloadScss("download");
}

void UIGalleryPop::OnDownloadScss(const std::string& way) {
    if (!_syncInfo) return;
    GalleryPhotoManager::AddDownloadTimes();  // counted first, also when the save then fails
    // The save gets its own copies of the entry and the tab name and is not awaited, so the panel
    // closes at once and the popup may close too.
    SaveAsync(*_syncInfo, _showWay).Forget();
    SetShown(GoDown, false);
    (void)way;
}

// Saves the stored video if there is one, else the picture. The parameters are taken by value
// because the coroutine outlives the caller's statement; references could dangle after the first
// co_await.
qg::Task<void> UIGalleryPop::SaveAsync(GamePhotoItem entry, std::string position) {
    // Runs on after the popup may have gone: it touches nothing of it.
    auto report = [position](bool ok) {
        // Either result gives a toast, but only a success is counted in the statistics. A load
        // that throws never gets here, as report is called through DownloadPics; it ends in the
        // log.
        Send(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr(ok ? "Download successful" : "Download failed"));
        if (ok) IOSManager::Instance().SendBI("download_pic", {{"position", position}, {"method", std::string("download")}});
    };
    // A local file decides the kind: it is passed by its path as "mp4" with no bytes, and the
    // picture is not loaded. Otherwise the path is empty and the loaded bytes go out as "png".
    const std::optional<std::string> video = V4PhotoLoader::GetLocalFilePath(entry.id);
    try {
        if (video) {
            ToolUtilMedia::DownloadPics(*video, std::nullopt, std::to_string(entry.id), "mp4", report);
            co_return;
        }
        auto load = V4PhotoLoader::DownloadFileAsync(entry.id, "", "l");
        V4PhotoLoader::Bytes bytes = co_await load;
        ToolUtilMedia::DownloadPics("", std::move(bytes), std::to_string(entry.id), "png", report);
    } catch (const std::exception& e) {
        // Nothing stored to save: the save stops here.
        qg::Log::Warn(std::string("UIGalleryPop: nothing stored to save: ") + e.what());
    }
}

void UIGalleryPop::OnBtnCloseDownClick() {
    if (!Gate()) return;
    SetShown(GoDown, false);
}

// The wallpaper is not changed here but in OnSetWalInfo, when the message with the photo arrives.
void UIGalleryPop::OnBtnSetClick() {
    if (!Gate()) return;
    Send(EventName::EVENT_GAME_GALLERY_CLICK_SET);
}

void UIGalleryPop::OnSetWalInfo(std::uint32_t, const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    _syncInfo = *entry;
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) photos->SetUserBg(entry->id);
}

void UIGalleryPop::OnBtnVideoClick() {
    if (!Gate()) return;
    Send(EventName::EVENT_GAME_GALLERY_CLICK_VIDEO);
}

void UIGalleryPop::OnBtnDeleteClick() {
    if (!Gate()) return;
    Send(EventName::EVENT_GAME_GALLERY_CLICK_DELETE);
}

void UIGalleryPop::OnDeleteInfo(std::uint32_t, const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    _syncInfo = *entry;
    // The preview loads on its own while the panel opens, so a slow picture doesn't hold up the
    // question.
    ToolUtilMedia::ShowPhotoCharacter(ImgDelete.Get(), videoDelete.Get(), nullptr, entry->id, "v", true, false).Forget();
    SetShown(GoDelete, true);
}

void UIGalleryPop::OnBtnDeleteConfirmClick() {
    if (!Gate()) return;
    if (!_syncInfo) return;
    // The photo is removed before the message goes out, so that its receivers, OnDeleteSuss among
    // them, read lists that no longer hold it.
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) photos->RemoveFromMyPhotos(_syncInfo->id);
    // The deletion is done: the grid, the carousel and the panel follow.
    Send(EventName::EVENT_GAME_GALLERY_DELETE_SUSS);
}

void UIGalleryPop::OnDeleteSuss(std::uint32_t, const std::any&) {
    GamePhotoManager* photos = GamePhotoManager::Instance();
    if (ShowRect && photos) ShowRect->RefreshItemInfo(photos->GetAllMyPhotos());
    Send(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Deleted successfully"));
    SetShown(GoDelete, false);
    // A detail view whose list has no photo left goes back to the grid.
    if (GoDetail && GoDetail->activeSelf() && _fullInfo && photos) {
        const bool liked = photos->IsPhotoLiked(_fullInfo->id);
        // A liked photo in _fullInfo makes the liked list count, any other the whole collection.
        // With one photo left there the detail view stays open.
        if ((liked ? photos->GetAllLikePhotos() : photos->GetAllMyPhotos()).empty()) {
            SetShown(GoDetail, false);
            SetShown(GoShow, true);
        }
    }
}

void UIGalleryPop::OnBtnDeleteCancelClick() {
    if (!Gate()) return;
    SetShown(GoDelete, false);
}

// Keeps _fullInfo in step with the detail view, since OnDeleteSuss picks the list to test by it.
// Data of another type leaves the old entry in place.
void UIGalleryPop::OnChangeShowFull(std::uint32_t, const std::any& data) {
    if (const auto* entry = std::any_cast<GamePhotoItem>(&data)) _fullInfo = *entry;
}

void UIGalleryPop::OnBtnBackClick() {
    if (!Gate()) return;
    // Sent while the detail view is still active, so that objects inside it can react before they
    // are hidden.
    Send(EventName::EVENT_GAME_GALLERY_CLOSE_DETAIL);
    SetShown(GoDetail, false);
    SetShown(GoShow, true);
    // The player returns to the all tab, whichever tab the photo was opened from.
    if (TogAll) TogAll->SetIsOn(true);
}

void UIGalleryPop::OnBtnCloseClick() {
    if (!Gate()) return;
    Close(UIConst::UIGalleryPopup, 0);
}
