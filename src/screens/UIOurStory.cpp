/*
 * Drives a popup of three stacked views: a level list, a slot view and a detail view. Control
 * mostly arrives through GameConst::Messenger: a tapped card sends its level to OnItemClick, which
 * rebuilds _showItemData from the album and slides the slot view in, and the two photo events
 * bring a photo id that is kept in _showPhotoId. The save and wallpaper buttons read that field
 * later, so a photo has to be opened before they have anything to work on. Start registers the
 * handlers and OnDestroy takes them back, paired through registered_. Tween callbacks that reach
 * the popup hold a Ref and test it, since the popup may go while an animation is still running.
 */
#include "screens/UIOurStory.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "content/GamePhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/OurStoryUnlockManage.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/InfiniteScroll.h"
#include "screens/SimpleList.h"
#include "screens/UIOurStoryItemOut.h"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

using qg::Ref;

namespace {

// An empty reference is skipped, so a template without the label still works.
void SetText(const Ref<qg::Text>& text, const std::string& value) {
    if (qg::Text* t = text.Get()) t->SetText(value);
}

// Switches the whole game object that carries the component, not just the component itself.
template <class T>
void SetShown(const Ref<T>& ref, bool shown) {
    if (T* c = ref.Get()) c->gameObject()->SetActive(shown);
}

} // namespace

// The base class's fields are visited first. GoLoading and GoDown are GameObject references and so
// go through Object; the others, transforms included, are components.
void UIOurStory::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnSetting", BtnSetting);
    v.Component("levelList", levelList);
    v.Component("GoShow", GoShow);
    v.Component("BtnBack", BtnBack);
    v.Component("showRect", showRect);
    v.Component("toggleGroup", toggleGroup);
    v.Component("btnShowImg", btnShowImg);
    v.Component("img1", img1);
    v.Component("img2", img2);
    v.Component("BtnUnlock", BtnUnlock);
    v.Component("GoTips", GoTips);
    v.Component("BtnCloseTips", BtnCloseTips);
    v.Component("BtnNeverTips", BtnNeverTips);
    v.Component("GoDetail", GoDetail);
    v.Component("TransDetail", TransDetail);
    v.Component("BtnBackDetail", BtnBackDetail);
    v.Component("tapClose", tapClose);
    v.Object("GoLoading", GoLoading);
    v.Component("loadingSlider", loadingSlider);
    v.Component("loadingPro", loadingPro);
    v.Component("loadingState", loadingState);
    v.Component("BtnDown", BtnDown);
    v.Component("BtnSetBg", BtnSetBg);
    v.Object("GoDown", GoDown);
    v.Component("TxtDown", TxtDown);
    v.Component("BtnDownload", BtnDownload);
    v.Component("BtnCloseDown", BtnCloseDown);
}

std::any UIOurStory::FindMethod(std::string_view name) {
    // The result is a std::any, so the caller must cast it to exactly
    // std::function<void(qg::RectTransform*, int)>; any other signature fails the cast.
    if (name == "OnItemChange") {
        Ref<UIOurStory> self(this);
        return std::function<void(qg::RectTransform*, int)>([self](qg::RectTransform* item, int index) {
            if (UIOurStory* popup = self.Get()) popup->OnItemChange(item, index);
        });
    }
    return PopupBase::FindMethod(name);
}

void UIOurStory::Show() {
    if (qg::Image* backdrop = bg.Get()) {
        backdrop->gameObject()->SetActive(true);
        backdrop->SetAlpha(0.4f);
        qg::DOFade(backdrop, 1.0f, 0.6f);
    }
    // Without a panel there is no tween whose completion could call AfterShow, so it is called
    // directly.
    qg::GameObject* panel = content.Get();
    if (!panel) {
        AfterShow();
        return;
    }
    qg::Transform* t = panel->transform();
    // The template's own y is the resting place and must be read before the panel is moved. With a
    // rest y of 100 and an offset of 2600 the panel starts at 2700 and comes down to 100.
    const float restY = t->localPosition().y;
    t->SetLocalPosition({0, restY + kOffscreenY, 0});
    Ref<UIOurStory> self(this);
    // AfterShow runs when the panel lands after 0.3 s, while the backdrop is still fading towards
    // its 0.6 s end.
    qg::DOLocalMoveY(t, restY, 0.3f).SetEase(qg::Ease::OutQuad).OnComplete([self] {
        if (UIOurStory* popup = self.Get()) popup->AfterShow();
    });
}

void UIOurStory::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("ourStory")}});

    GameMessenger& bus = GameConst::Messenger();
    bus.RegisterEvent(EventName::EVENT_SETTING_BACK_LOBBY, {this, &UIOurStory::OnBackLobby});
    bus.RegisterEvent(EventName::EVENT_UNLOCK_MAIN_CHARACTER_CLICK, {this, &UIOurStory::OnItemClick});
    bus.RegisterEvent(EventName::EVENT_OUR_ITEM_CLICK, {this, &UIOurStory::OnOurItemClick});
    bus.RegisterEvent(EventName::EVENT_OUR_ITEM_DOWN_LOCAL_CLICK, {this, &UIOurStory::OnOurItemDownLocalClick});
    registered_ = true;
    WireButtons();

    // Without a game config _galleryConfigInfo keeps its default values, and the tip text below is
    // taken from those.
    if (GameConst::gameConfig()) _galleryConfigInfo = GameConst::gameConfig()->GalleryInfo;
    SetText(TxtDown, ToolUtil::GetConfigLanStr(_galleryConfigInfo.Download.UITips));

    if (InfiniteScroll* list = levelList.Get()) list->Initialize(-1);
    else qg::Log::Warn("UIOurStory: the template has no level list");

    // Placeholder records numbered from 1 with id -1, so the slots start out empty. InitList runs
    // here once; OnItemClick later replaces the records through RefreshItemInfo.
    _showItemData.clear();
    for (int i = 0; i < kPlaceholderSlots; ++i) _showItemData.push_back({toggleGroup, i + 1, 1, -1});
    if (SimpleList* slots = showRect.Get()) slots->InitList(_showItemData);

    // The whole-level unlock has no offer to sell: its button is not shown.
    SetShown(BtnUnlock, false);
    // The tips show until the player asks never to see them again.
    SetShown(GoTips, !IsNeverShowTips());
}

void UIOurStory::OnDestroy() {
    // A popup destroyed before its Start has registered nothing and must not unregister.
    if (!registered_) return;
    GameMessenger& bus = GameConst::Messenger();
    // These pairs mirror the ones in Start; a handler added there needs its counterpart here.
    bus.UnRegisterEvent(EventName::EVENT_SETTING_BACK_LOBBY, {this, &UIOurStory::OnBackLobby});
    bus.UnRegisterEvent(EventName::EVENT_UNLOCK_MAIN_CHARACTER_CLICK, {this, &UIOurStory::OnItemClick});
    bus.UnRegisterEvent(EventName::EVENT_OUR_ITEM_CLICK, {this, &UIOurStory::OnOurItemClick});
    bus.UnRegisterEvent(EventName::EVENT_OUR_ITEM_DOWN_LOCAL_CLICK, {this, &UIOurStory::OnOurItemDownLocalClick});
    registered_ = false;
}

// GoTips is itself a button and shares its handler with BtnCloseTips, so a tap on the tips panel
// closes it too. BtnUnlock is left out because Start hides it.
void UIOurStory::WireButtons() {
    Ref<UIOurStory> self(this);
    ButtonHelper::Wire(BtnClose, this, &UIOurStory::OnBtnCloseClick);
    ButtonHelper::Wire(BtnSetting, this, &UIOurStory::OnBtnSettingClick);
    ButtonHelper::Wire(BtnBack, this, &UIOurStory::OnBtnBackClick);
    ButtonHelper::Wire(btnShowImg, this, &UIOurStory::OnBtnShowImgClick);
    ButtonHelper::Wire(GoTips, this, &UIOurStory::OnBtnCloseTipsClick);
    ButtonHelper::Wire(BtnCloseTips, this, &UIOurStory::OnBtnCloseTipsClick);
    ButtonHelper::Wire(BtnNeverTips, this, &UIOurStory::OnBtnNeverTipsClick);
    ButtonHelper::Wire(BtnBackDetail, this, &UIOurStory::OnBtnBackDetailClick);
    ButtonHelper::Wire(BtnDown, this, &UIOurStory::OnBtnDownClick);
    ButtonHelper::Wire(BtnSetBg, this, &UIOurStory::OnBtnSetBgClick);
    ButtonHelper::Wire(BtnDownload, this, &UIOurStory::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnCloseDown, this, &UIOurStory::OnBtnCloseDownClick);
}

// ---- Level list and slot view -------------------------------------------------------------------

void UIOurStory::OnItemChange(qg::RectTransform* item, int index) {
    // A row object without a UIOurStoryItemOut is passed over; otherwise the row gets the list's
    // index unchanged.
    if (!item) return;
    if (auto* row = item->gameObject()->GetComponent<UIOurStoryItemOut>()) row->SetData(index);
}

void UIOurStory::OnItemClick(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null unless the payload is exactly an int, so another
    // type is ignored instead of throwing.
    const int* level = std::any_cast<int>(&data);
    if (!level) return;
    _showItemLevel = *level;
    _showItemData.clear();
    OurStoryUnlockManage* album = OurStoryUnlockManage::Instance();
    // With no album instance the id list is empty and the level opens with empty slots.
    const std::vector<int> ids = album ? album->GetIds(*level) : std::vector<int>{};
    // The loop runs over the slot count, not the ids. With ids {501, 502} and four slots, slots 1
    // and 2 get 501 and 502 and slots 3 and 4 get -1; ids past the slot count are not shown.
    for (int i = 0; i < OurStoryUnlockManage::InitNum(); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        _showItemData.push_back({toggleGroup, i + 1, *level, slot < ids.size() ? ids[slot] : -1});
    }
    // The records are refreshed before the slide starts, so the view does not come in with the
    // previous level's photos.
    if (SimpleList* slots = showRect.Get()) slots->RefreshItemInfo(_showItemData);
    PlayShowMoveAni(true);
}

void UIOurStory::PlayShowMoveAni(bool isIn) {
    qg::RectTransform* view = GoShow.Get();
    if (!view) return;
    // A slide still under way is killed first, or two tweens would pull the view in different
    // directions. The view is then put at the start of the new slide: entering runs x from 2700 to
    // 0, leaving from 0 to 2700, each in 0.5 s.
    qg::DOKill(view);
    view->SetAnchoredPosition({isIn ? _showRightPosX : 0.0f, 0});
    qg::DOAnchorPosX(view, isIn ? 0.0f : _showRightPosX, _showMoveTime).SetEase(qg::Ease::Linear);
}

void UIOurStory::OnBackLobby(std::uint32_t, const std::any&) { ClosePage(); }

void UIOurStory::ClosePage() {
    // The close button and the lobby event can both lead here. The flag is set once and not
    // cleared, so Close is called a single time.
    if (closing_) return;
    closing_ = true;
    Close(kPopupName, 0);
}

// A missing key reads as 0, so the tips show by default; any value above 0 hides them.
bool UIOurStory::IsNeverShowTips() { return qg::SettingsStore::Main().GetInt(OurStoryNeverShowTips, 0) > 0; }

// As in the other click handlers, a false answer from ButtonHelper drops the click before anything
// changes.
void UIOurStory::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePage();
}

void UIOurStory::OnBtnSettingClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (PopupManager* popups = GameConst::PopupMgr().Get()) popups->ShowPopup(UIConst::SettingPopup);
}

void UIOurStory::OnBtnBackClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    PlayShowMoveAni(false);
    // Photos may have been added to the album in the slot view, and the cards take their counts
    // from the album when they are bound.
    if (InfiniteScroll* list = levelList.Get()) list->Refresh();
}

void UIOurStory::OnBtnShowImgClick() {
    // Tested before ButtonHelper, so a tap during the move is swallowed without any click
    // handling.
    if (_isBottomMoving) return;
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    _isBottomMoving = true;
    // The direction comes from the state before the flip at the end of this method. The first tap
    // finds _isBottom false and moves the list from y 675 to -375.
    const bool goingDown = !_isBottom;
    Ref<UIOurStory> self(this);
    if (SimpleList* slots = showRect.Get()) {
        qg::DOAnchorPosY(slots->rectTransform(), goingDown ? _showBottomPosY : _showOriPosY, _showBottomMoveTime)
            .SetEase(qg::Ease::Linear)
            .OnComplete([self] {
                if (UIOurStory* popup = self.Get()) popup->_isBottomMoving = false;
            });
    } else {
        // With no list there is no completion callback to clear the flag, and the button would
        // stay blocked.
        _isBottomMoving = false;
    }
    // The two icons swap in sequence: one fades out in the first 0.175 s, then the other fades in
    // during the second, which together match the 0.35 s move.
    qg::Image* out = (goingDown ? img1 : img2).Get();
    qg::Image* in = (goingDown ? img2 : img1).Get();
    const float half = _showBottomMoveTime / 2;
    if (out && in) {
        Ref<qg::Image> inRef(in);
        qg::DOFade(out, 0, half).OnComplete([inRef, half] {
            if (qg::Image* icon = inRef.Get()) qg::DOFade(icon, 1, half);
        });
    }
    // Flipped at once instead of when the move ends; _isBottomMoving keeps another tap from
    // reading it in between.
    _isBottom = !_isBottom;
}

void UIOurStory::CloseTips() {
    qg::Button* tips = GoTips.Get();
    if (!tips) return;
    // The callback needs just the panel, so it holds a Ref to that and not to the popup. The panel
    // is deactivated after the shrink so that the shrink is seen.
    Ref<qg::GameObject> panel(tips->gameObject());
    qg::DOScale(tips->transform(), 0.0f, 0.1f).OnComplete([panel] {
        if (qg::GameObject* p = panel.Get()) p->SetActive(false);
    });
}

void UIOurStory::OnBtnCloseTipsClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    CloseTips();
}

void UIOurStory::OnBtnNeverTipsClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    qg::SettingsStore& store = qg::SettingsStore::Main();
    // IsNeverShowTips tests for a value above 0, so 100 simply counts as set.
    store.SetInt(OurStoryNeverShowTips, 100);
    store.Save();
    CloseTips();
}

// ---- Detail view --------------------------------------------------------------------------------

void UIOurStory::ShowDetailMedia(int id, bool paused) {
    ShowPhotoUtil::ShowLocalMedia(TransDetail.Get(), id, "v", false, {}, {}, paused);
}

void UIOurStory::OpenDetail() {
    qg::Transform* view = GoDetail.Get();
    if (!view) return;
    // A closing shrink from OnBtnBackDetailClick may still be running and would work against the
    // new growth. The scale is zeroed before activation, so the view does not flash at full size.
    qg::DOKill(view);
    view->SetLocalScale({0, 0, 0});
    view->gameObject()->SetActive(true);
    qg::DOScale(view, 1.0f, 0.2f).SetEase(qg::Ease::InCirc);
}

void UIOurStory::OnOurItemClick(std::uint32_t, const std::any& data) {
    const int* id = std::any_cast<int>(&data);
    if (!id || *id <= 0) return;  // an empty slot
    _showPhotoId = *id;
    ShowDetailMedia(*id, true);
    // Undoes the zero alpha that OnOurItemDownLocalClick gives the same hint.
    if (qg::Text* hint = tapClose.Get()) hint->SetAlpha(1);
    OpenDetail();
}

void UIOurStory::OnOurItemDownLocalClick(std::uint32_t, const std::any& data) {
    const int* id = std::any_cast<int>(&data);
    if (!id || *id <= 0) return;
    _showPhotoId = *id;
    // The media is shown paused while the progress display covers the wait, and is shown again
    // unpaused when the display completes.
    ShowDetailMedia(*id, true);
    if (qg::Text* hint = tapClose.Get()) hint->SetAlpha(0);
    if (qg::GameObject* panel = GoLoading.Get()) {
        // FinishProgress shrinks this panel to scale 0 without deactivating it, so the scale must
        // be restored for the next run, after killing a shrink that may still be going.
        qg::DOKill(panel->transform());
        panel->transform()->SetLocalScale({1, 1, 1});
        panel->SetActive(true);
    }
    if (qg::Slider* bar = loadingSlider.Get()) bar->SetValue(0);
    SetText(loadingPro, "0%");
    SetText(loadingState, ToolUtil::GetConfigLanStr("Downloading..."));
    OpenDetail();

    Ref<UIOurStory> self(this);
    qg::SequenceRef progress = qg::Tweens::Sequence();
    // Waits out the 0.2 s opening animation of the detail view before the bar starts.
    progress.AppendInterval(0.2f);
    // A missing slider is replaced by an interval of the same length, so the display still lasts
    // 3.2 s and the save still follows.
    if (qg::Slider* bar = loadingSlider.Get()) progress.Append(qg::DOValue(bar, 1, 3).SetEase(qg::Ease::Linear));
    else progress.AppendInterval(3);
    // The getter and setter below both use this value after this method has returned, hence the
    // shared heap integer.
    auto counter = std::make_shared<int>(0);
    // The percentage follows time, not transferred data: halfway through the 3 s it reads 50%. The
    // save itself begins when the sequence completes.
    progress.Join(qg::DOInt([counter] { return *counter; },
                            [counter, self](int value) {
                                *counter = value;
                                if (UIOurStory* popup = self.Get()) SetText(popup->loadingPro, std::to_string(value) + "%");
                            },
                            100, 3, this)
                      .SetEase(qg::Ease::Linear));
    progress.OnComplete([self] {
        UIOurStory* popup = self.Get();
        if (!popup) return;
        SetText(popup->loadingPro, "100%");
        // No toast is asked for; the answer goes to the state label through FinishProgress,
        // provided the popup still exists.
        popup->OnDownloadScss("ad", false, [self](bool saved) {
            if (UIOurStory* still = self.Get()) still->FinishProgress(saved);
        });
        popup->ShowDetailMedia(popup->_showPhotoId, false);
    });
    progress.SetLink(LifeToken());
}

void UIOurStory::FinishProgress(bool saved) {
    // A save that failed says so where the success would have been shown.
    SetText(loadingState, ToolUtil::GetConfigLanStr(saved ? "Success" : "Download failed"));
    Ref<UIOurStory> self(this);
    // The result stays readable for one second, then the hint fades back in while the panel
    // shrinks.
    qg::SequenceRef later = qg::Tweens::Sequence();
    later.AppendInterval(1);
    later.AppendCallback([self] {
        UIOurStory* popup = self.Get();
        if (!popup) return;
        if (qg::Text* hint = popup->tapClose.Get()) qg::DOFade(hint, 1, 0.2f);
        if (qg::GameObject* panel = popup->GoLoading.Get()) qg::DOScale(panel->transform(), 0.0f, 0.2f);
    });
    later.SetLink(LifeToken());
}

void UIOurStory::OnBtnBackDetailClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    qg::Transform* view = GoDetail.Get();
    if (!view) return;
    Ref<qg::GameObject> object(view->gameObject());
    // The view is deactivated when the shrink ends, not before, so the animation stays visible.
    qg::DOScale(view, 0.0f, 0.2f).SetEase(qg::Ease::OutCirc).OnComplete([object] {
        if (qg::GameObject* o = object.Get()) o->SetActive(false);
    });
}

void UIOurStory::OnBtnDownClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    SetShown(BtnDownload, true);
    if (qg::GameObject* dialog = GoDown.Get()) dialog->SetActive(true);
}

void UIOurStory::OnBtnDownloadClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // The dialog is not closed here; SaveAsync closes it once the stored file has been read.
    OnDownloadScss("download", true);
}

void UIOurStory::OnBtnCloseDownClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (qg::GameObject* dialog = GoDown.Get()) dialog->SetActive(false);
}

void UIOurStory::OnBtnSetBgClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // The id is 0 until a photo has been opened, and then there is nothing to set.
    if (_showPhotoId <= 0) return;
    if (GamePhotoManager* photos = GamePhotoManager::Instance()) photos->SetUserBg(_showPhotoId);
}

void UIOurStory::OnDownloadScss(const std::string& way, bool showTip, std::function<void(bool)> outcome) {
    GalleryPhotoManager::AddDownloadTimes();
    // The id is copied into the task at this point, so opening another photo during the save does
    // not change which one is saved.
    SaveAsync(Ref<UIOurStory>(this), _showPhotoId, way, showTip, std::move(outcome)).Forget();
}

// Static, with its arguments taken by value: the coroutine can outlive both the caller's strings
// and the popup, so it must not lean on `this` or on references.
qg::Task<void> UIOurStory::SaveAsync(Ref<UIOurStory> self, int id, std::string way, bool showTip,
                                     std::function<void(bool)> outcome) {
    // The gallery's answer: it may come after the popup has gone, so it touches nothing of it
    // but through `outcome`, which checks.
    auto onDone = [way, showTip, outcome](bool ok) {
        // The toast reports the gallery's answer alone; a failed read of the stored file returns
        // earlier and does not reach this.
        if (showTip)
            GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                             ToolUtil::GetConfigLanStr(ok ? "Download successful" : "Download failed"));
        if (ok) IOSManager::Instance().SendBI("download_pic", {{"position", std::string("OurStory")}, {"method", way}});
        if (outcome) outcome(ok);
    };
    // A local file path for the id marks it as a video. That choice decides the read below and the
    // extension, mp4 or png.
    const bool isVideo = V4PhotoLoader::GetLocalFilePath(id).has_value();
    std::string path;
    std::optional<V4PhotoLoader::Bytes> picture;
    try {
        // Only what is cached is saved: the empty URL allows no download.
        if (isVideo) path = co_await V4PhotoLoader::DownloadFilePathAsync(id, "");
        else picture = co_await V4PhotoLoader::DownloadFileAsync(id, "", "s");
    } catch (const std::exception& e) {
        qg::Log::Warn("UIOurStory: photo " + std::to_string(id) + " has no stored file to save: " + e.what());
        // onDone is not called on this path, so the outcome must be reported here, or the progress
        // display would stay at "Downloading...".
        if (outcome) outcome(false);
        co_return;
    }
    // The popup is looked up again after the wait, since it may have gone in the meantime.
    if (UIOurStory* popup = self.Get())
        if (qg::GameObject* dialog = popup->GoDown.Get()) dialog->SetActive(false);
    // One of the two sources is filled: a video passes its path and no bytes, a picture passes its
    // bytes and an empty path.
    ToolUtilMedia::DownloadPics(path, std::move(picture), std::to_string(id), isVideo ? "mp4" : "png", onDone);
}
