/*
 * Runs the album popup: a grid of the player's photos with two tabs, a detail view, and panels for
 * saving and deleting. A tab click loads its photos through FillTab into _curItems, and a message
 * carrying a grid position makes OnShowFull open that entry. The detail buttons then work on
 * _curId and _openedItem, which OnShowFull sets. Positions are only meaningful against the list
 * the grid was last given, so _curItems and the grid are refreshed together. Saving runs as a
 * detached task that can outlive the popup.
 */
#include "screens/UIAlbumPop.h"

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
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TweenShortcuts.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/SimpleList.h"

#include <exception>
#include <utility>

using qg::Ref;

namespace {

// False means the click is to be dropped; the handlers that ask return before changing anything.
bool Gate() { return ButtonHelper::Instance().OnButtonClick("btn_click", true); }

// Accepts null, so an element the template leaves out is skipped.
void SetShown(qg::GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
// Switches the whole object that carries the component, not just the component.
template <class T>
void SetShown(const Ref<T>& component, bool shown) {
    if (T* c = component.Get()) c->gameObject()->SetActive(shown);
}

void Toast(const std::string& key) {
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr(key));
}

// The picture and video elements under a photo area.
qg::RawImage* ImgOf(qg::GameObject* area) {
    qg::GameObject* img = area ? area->Find("img") : nullptr;
    return img ? img->GetComponent<qg::RawImage>() : nullptr;
}
// Null when the area or its "video" child is missing, as with ImgOf for "img".
qg::Transform* VideoOf(qg::GameObject* area) {
    qg::GameObject* video = area ? area->Find("video") : nullptr;
    return video ? video->transform() : nullptr;
}

} // namespace

void UIAlbumPop::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Object("GoShowItem", GoShowItem);
    v.Component("TogAll", TogAll);
    v.Component("TogLike", TogLike);
    v.Component("TxtAllLabel", TxtAllLabel);
    v.Component("TxtLikeLabel", TxtLikeLabel);
    v.Component("ShowItemRect", ShowItemRect);
    v.Object("GoDetail", GoDetail);
    v.Component("GoTop", GoTop);
    v.Component("GoBottom", GoBottom);
    v.Component("TxtTop", TxtTop);
    v.Component("PhotoD", PhotoD);
    v.Component("BtnBack", BtnBack);
    v.Component("BtnSet", BtnSet);
    v.Component("BtnDelete", BtnDelete);
    v.Component("BtnDown", BtnDown);
    v.Component("BtnLike", BtnLike);
    v.Component("BtnDislike", BtnDislike);
    v.Object("GoDown", GoDown);
    v.Component("TxtDown", TxtDown);
    v.Component("BtnDownload", BtnDownload);
    v.Component("BtnCloseDown", BtnCloseDown);
    v.Object("GoDelete", GoDelete);
    v.Component("TxtDelete", TxtDelete);
    v.Component("ImgDelete", ImgDelete);
    v.Object("videoDelete", videoDelete);
    v.Component("BtnDeleteConfirm", BtnDeleteConfirm);
    v.Component("BtnDeleteCancel", BtnDeleteCancel);
    v.Component("BtnCloseDelete", BtnCloseDelete);
}

// Wires the buttons and texts first, then loads the first tab and shows the grid.
void UIAlbumPop::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, {this, &UIAlbumPop::OnShowFull});
    registered_ = true;

    ButtonHelper::Wire(BtnClose, this, &UIAlbumPop::OnBtnCloseClick);
    ButtonHelper::Wire(PhotoD, this, &UIAlbumPop::OnPhotoDClick);
    ButtonHelper::Wire(BtnSet, this, &UIAlbumPop::OnBtnSetClick);
    ButtonHelper::Wire(BtnBack, this, &UIAlbumPop::OnBtnBackClick);
    ButtonHelper::Wire(BtnDelete, this, &UIAlbumPop::OnBtnDeleteClick);
    ButtonHelper::Wire(BtnLike, this, &UIAlbumPop::OnBtnLikeClick);
    // Both like buttons share one handler, which decides by the stored state of the photo and not
    // by the button pressed.
    ButtonHelper::Wire(BtnDislike, this, &UIAlbumPop::OnBtnLikeClick);
    ButtonHelper::Wire(BtnDown, this, &UIAlbumPop::OnBtnDownClick);
    ButtonHelper::Wire(BtnDownload, this, &UIAlbumPop::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnCloseDown, this, &UIAlbumPop::OnBtnCloseDownClick);
    ButtonHelper::Wire(BtnDeleteConfirm, this, &UIAlbumPop::OnBtnDeleteConfirmClick);
    ButtonHelper::Wire(BtnDeleteCancel, this, &UIAlbumPop::OnBtnDeleteCancelClick);
    // Closing the delete panel is the same as cancelling.
    ButtonHelper::Wire(BtnCloseDelete, this, &UIAlbumPop::OnBtnDeleteCancelClick);

    if (const auto& config = GameConst::gameConfig()) _configInfo = config->GalleryInfo;
    if (qg::Text* t = TxtDown.Get()) t->SetText(ToolUtil::GetConfigLanStr(_configInfo.Download.UITips));
    if (qg::Text* t = TxtDelete.Get()) t->SetText(ToolUtil::GetConfigLanStr(_configInfo.DeleteUITips));

    Ref<UIAlbumPop> self(this);
    if (qg::Toggle* all = TogAll.Get()) {
        // Set before the listener is attached, so this first change cannot load the tab.
        all->SetIsOn(true);
        // The listener runs for switching off as well: only switching on loads photos, while the
        // label follows both.
        all->onValueChanged.AddListener([self](bool on) {
            UIAlbumPop* popup = self.Get();
            if (!popup) return;
            if (on) popup->OnTogAllClick();
            SetShown(popup->TxtAllLabel, on);
        });
    }
    if (qg::Toggle* like = TogLike.Get()) {
        like->onValueChanged.AddListener([self](bool on) {
            UIAlbumPop* popup = self.Get();
            if (!popup) return;
            if (on) popup->OnTogLikeClick();
            SetShown(popup->TxtLikeLabel, on);
        });
    }
    if (qg::Toggle* all = TogAll.Get()) all->SetIsOn(true);
    // Called directly so that the first fill does not depend on SetIsOn notifying the listener of
    // a toggle that is already on.
    OnTogAllClick();
    SetShown(TxtLikeLabel, false);
    SetShown(GoShowItem.Get(), true);
}

// Unregisters only if Start had registered, then releases the video areas of both the delete panel
// and the detail view, since either may have been given a video.
void UIAlbumPop::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, {this, &UIAlbumPop::OnShowFull});
    registered_ = false;
    ToolUtilMedia::VideoRelease(videoDelete ? videoDelete->transform() : nullptr);
    ToolUtilMedia::VideoRelease(VideoOf(PhotoD ? PhotoD->gameObject() : nullptr));
}

// The name of the tab is reported as the page and kept in _showWay, which a later download reports
// as its position.
void UIAlbumPop::FillTab(const std::string& way, std::vector<GamePhotoItem> items) {
    IOSManager::Instance().SendBI("page_show", {{"page_name", way}});
    _showWay = way;
    // Stored before the grid is refreshed from it, so a position sent by a cell indexes the same
    // list.
    _curItems = std::move(items);
    if (SimpleList* grid = ShowItemRect.Get()) grid->RefreshItemInfo(_curItems);
}

void UIAlbumPop::OnTogAllClick() {
    if (!Gate()) return;
    GamePhotoManager* photos = GamePhotoManager::Instance();
    // Without a photo manager the tab is filled with an empty list, which also clears what the
    // other tab showed.
    FillTab("gallery_all", photos ? photos->GetAllMyPhotos() : std::vector<GamePhotoItem>{});
}

void UIAlbumPop::OnTogLikeClick() {
    if (!Gate()) return;
    GamePhotoManager* photos = GamePhotoManager::Instance();
    FillTab("gallery_like", photos ? photos->GetAllLikePhotos() : std::vector<GamePhotoItem>{});
}

void UIAlbumPop::OnShowFull(std::uint32_t, const std::any& data) {
    // Null when the message carries anything but an int; the log then shows "?" for the position.
    const int* position = std::any_cast<int>(&data);
    // A position the grid's list does not have (a stale cell, a message from elsewhere) opens
    // nothing.
    if (!position || *position < 0 || *position >= static_cast<int>(_curItems.size())) {
        qg::Log::Warn("UIAlbumPop: no photo at grid position " + (position ? std::to_string(*position) : "?"));
        return;
    }
    _showIndex = *position;
    SetShown(GoShowItem.Get(), false);
    // A copy, not a pointer: _curItems is replaced when a tab is loaded or a photo is deleted,
    // while the like button still needs the whole item.
    _openedItem = _curItems[static_cast<std::size_t>(_showIndex)];
    _curId = _openedItem->id;

    GamePhotoManager* photos = GamePhotoManager::Instance();
    const bool liked = photos && photos->IsPhotoLiked(_curId);
    if (qg::Text* t = TxtTop.Get()) t->SetText(ToolUtil::GetConfigLanStr(liked ? "Like" : "All"));
    for (const auto& [button, shown] : {std::pair{BtnLike, liked}, std::pair{BtnDislike, !liked}}) {
        qg::Button* b = button.Get();
        if (!b) continue;
        // A like animation from the previous photo may still be running or have been cut at a
        // partial scale. It is stopped and the scale put back to 1 before the button is shown.
        qg::DOKill(b->gameObject()->transform());
        b->gameObject()->transform()->SetLocalScale({1, 1, 1});
        b->gameObject()->SetActive(shown);
    }
    SetShown(GoDetail.Get(), true);
    ShowDetailPhoto();
}

// Starts loading into the detail area without waiting for it; the caller goes on at once.
void UIAlbumPop::ShowDetailPhoto() {
    qg::GameObject* area = PhotoD ? PhotoD->gameObject() : nullptr;
    ToolUtilMedia::ShowPhotoCharacter(ImgOf(area), VideoOf(area), nullptr, _curId, "v", true, false).Forget();
}

void UIAlbumPop::OnPhotoDClick() {
    if (!Gate()) return;
    // The flag is not reset when another photo opens, so the bars stay as the player left them.
    _isShowBtns = !_isShowBtns;
    ShowDetailBtnsAni(_isShowBtns);
}

// The bars slide in opposite directions within 0.2 s: to hide, the top one goes from -108 to 230
// and the bottom one from 150 to -230.
void UIAlbumPop::ShowDetailBtnsAni(bool isShow) {
    if (qg::RectTransform* top = GoTop.Get()) qg::DOAnchorPosY(top, isShow ? -108.0f : 230.0f, 0.2f).SetEase(qg::Ease::Linear);
    if (qg::RectTransform* bottom = GoBottom.Get())
        qg::DOAnchorPosY(bottom, isShow ? 150.0f : -230.0f, 0.2f).SetEase(qg::Ease::Linear);
}

// Toggles the like of the open photo. Removing needs only the id, adding needs the whole item,
// hence the check on _openedItem.
void UIAlbumPop::OnBtnLikeClick() {
    GamePhotoManager* photos = GamePhotoManager::Instance();
    if (!photos || !_openedItem) return;
    Ref<qg::Button> shown;
    Ref<qg::Button> hidden;
    if (photos->IsPhotoLiked(_curId)) {
        photos->RemoveFromLikePhotos(_curId);
        shown = BtnDislike;
        hidden = BtnLike;
    } else {
        photos->AddToLikePhotos(*_openedItem);
        shown = BtnLike;
        hidden = BtnDislike;
    }
    if (qg::Button* b = shown.Get()) {
        qg::Transform* t = b->gameObject()->transform();
        // An earlier animation must end first, or quick clicks would leave two tweens writing the
        // same scale. The button then grows from 0 to 1 in 0.1 s.
        qg::DOKill(t);
        t->SetLocalScale({0, 0, 1});
        b->gameObject()->SetActive(true);
        qg::DOScale(t, 1.0f, 0.1f);
    }
    SetShown(hidden, false);
}

void UIAlbumPop::OnBtnSetClick() {
    if (!Gate()) return;
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) photos->SetUserBg(_curId);
}

void UIAlbumPop::OnBtnDownClick() {
    if (!Gate()) return;
    // The button is switched on each time the panel opens, whatever state it was left in.
    SetShown(BtnDownload, true);
    SetShown(GoDown.Get(), true);
}

void UIAlbumPop::OnBtnCloseDownClick() {
    if (!Gate()) return;
    SetShown(GoDown.Get(), false);
}

void UIAlbumPop::OnBtnDownloadClick() {
    if (!Gate()) return;
    OnDownloadScss("download");
}

void UIAlbumPop::OnDownloadScss(const std::string& way) {
    // The id and the tab name are passed as they are now, so opening another photo or tab during
    // the save does not change what is saved or reported.
    SaveAsync(Ref<UIAlbumPop>(this), _curId, way, _showWay).Forget();
}

// Takes its arguments by value because the task goes on after the caller has returned, when
// references could dangle. The popup is held as a Ref and looked up again after the waiting.
qg::Task<void> UIAlbumPop::SaveAsync(Ref<UIAlbumPop> self, int saveId, std::string way, std::string position) {
    // Counted first, also when the save then fails.
    GalleryPhotoManager::AddDownloadTimes();
    // An id with a local file path is saved as a video, any other as a picture. The answer is
    // taken once, so the loader and the file type below always agree.
    const bool video = V4PhotoLoader::GetLocalFilePath(saveId).has_value();
    // Runs after the gallery answers: the popup may be gone by then, and it touches nothing of it.
    auto report = [way, position](bool ok) {
        Toast(ok ? "Download successful" : "Download failed");
        if (ok) IOSManager::Instance().SendBI("download_pic", {{"position", position}, {"method", way}});
    };
    std::string path;
    std::optional<V4PhotoLoader::Bytes> bytes;
    try {
        if (video) path = co_await V4PhotoLoader::DownloadFilePathAsync(saveId, "");
        else bytes = co_await V4PhotoLoader::DownloadFileAsync(saveId, "", "l");
    } catch (const std::exception& e) {
        // Neither stored nor on its way: the save ends here, the panel stays open.
        qg::Log::Warn(std::string("UIAlbumPop: photo ") + std::to_string(saveId) + " cannot be saved: " + e.what());
        co_return;
    }
    // A video is handed over as a path without bytes, a picture as bytes with an empty path. The
    // file is named after the id: photo 17 becomes "17" with type "mp4" or "png".
    if (video) ToolUtilMedia::DownloadPics(path, std::nullopt, std::to_string(saveId), "mp4", report);
    else ToolUtilMedia::DownloadPics("", std::move(bytes), std::to_string(saveId), "png", report);
    // The panel closes once the save has been handed over; the outcome comes separately through
    // the report. Nothing is done if the popup went away during the download.
    if (UIAlbumPop* popup = self.Get()) SetShown(popup->GoDown.Get(), false);
}

// Loads the open photo into the panel's own picture and video elements, separate from those of the
// detail view.
void UIAlbumPop::OnBtnDeleteClick() {
    if (!Gate()) return;
    ToolUtilMedia::ShowPhotoCharacter(ImgDelete.Get(), videoDelete ? videoDelete->transform() : nullptr, nullptr,
                                      _curId, "v", true, false)
        .Forget();
    SetShown(GoDelete.Get(), true);
}

void UIAlbumPop::OnBtnDeleteConfirmClick() {
    if (!Gate()) return;
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) {
        // Removed from both lists, so a deleted photo does not linger among the liked ones. The
        // list is then read again before the grid is refreshed, which keeps the cell positions
        // valid.
        photos->RemoveFromMyPhotos(_curId);
        photos->RemoveFromLikePhotos(_curId);
        _curItems = photos->GetAllMyPhotos();
    }
    if (SimpleList* grid = ShowItemRect.Get()) grid->RefreshItemInfo(_curItems);
    Toast("Deleted successfully");
    SetShown(GoDelete.Get(), false);
}

void UIAlbumPop::OnBtnDeleteCancelClick() {
    if (!Gate()) return;
    SetShown(GoDelete.Get(), false);
}

// Returns to the grid with the first tab selected, whichever tab the photo was opened from.
void UIAlbumPop::OnBtnBackClick() {
    if (!Gate()) return;
    SetShown(GoDetail.Get(), false);
    SetShown(GoShowItem.Get(), true);
    if (qg::Toggle* all = TogAll.Get()) all->SetIsOn(true);
}

void UIAlbumPop::OnBtnCloseClick() {
    if (!Gate()) return;
    Close(UIConst::UIAlbumPop, 0);
}
