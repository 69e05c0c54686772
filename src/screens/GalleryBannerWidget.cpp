/*
 * Shows gallery photos full size, with a strip of thumbnails, arrows and a slideshow. A show
 * message stores the opened photo and calls Rebuild, which fills _items and takes a thumbnail and
 * a page per photo from the pools. Arrows and slideshow go through MoveToPage, which also moves
 * the strip; objects that leave one side are put back at the other, so both rows run in a circle.
 * isAnimating and isTogAnimating drop moves that come while one is running. Awake has to measure
 * the template widths before Rebuild lays anything out.
 */
#include "screens/GalleryBannerWidget.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "content/GamePhotoManager.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/SequenceRef.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/ToggleGroup.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <string>
#include <utility>

using qg::GameObject;
using qg::Ref;
using qg::Transform;

namespace {

// Gives null when the root, the child or its RawImage is missing, so callers pass the result on
// unchecked.
qg::RawImage* RawAt(GameObject* root, const char* path) {
    Transform* t = root ? root->transform()->Find(path) : nullptr;
    return t ? t->gameObject()->GetComponent<qg::RawImage>() : nullptr;
}
Transform* At(GameObject* root, const char* path) { return root ? root->transform()->Find(path) : nullptr; }

void SetShown(const Ref<qg::Button>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}

} // namespace

// Reports idx through the action when the toggle goes on; going off is silent. Old listeners are
// removed first, so calling Init again on a reused toggle replaces its action and does not add a
// second one.
void BannerToggleView::Init(int idx, std::function<void(int)> action) {
    auto* toggle = gameObject()->GetComponent<qg::Toggle>();
    if (!toggle) return;
    index = idx;
    toggle->onValueChanged.RemoveAllListeners();
    Ref<BannerToggleView> self(this);
    toggle->onValueChanged.AddListener([self, action = std::move(action)](bool on) {
        if (on && self && action) action(self->index);
    });
}

void GalleryBannerWidget::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Object("GoShow", GoShow);
    v.Component("toggleGroup", toggleGroup);
    v.Object("TogItem", TogItem);
    v.Object("DetailItem", DetailItem);
    v.Component("TransDetail", TransDetail);
    v.Component("BtnNext", BtnNext);
    v.Component("BtnPre", BtnPre);
    v.Object("GoDetailBottom", GoDetailBottom);
    v.Field("_togSpacing", _togSpacing);
    v.Field("togPoolSize", togPoolSize);
    v.Field("detailPoolSize", detailPoolSize);
    v.Field("autoPlayInterval", autoPlayInterval);
}

// One table serves both directions, so what is registered and what is removed cannot drift apart.
// A new message needs just one new row here.
void GalleryBannerWidget::RegisterMessages(bool on) {
    auto& bus = GameConst::Messenger();
    const std::pair<std::uint32_t, GameMessenger::MessengerHandle> handlers[] = {
        {EventName::EVENT_GAME_GALLERY_SHOW_DETAIL, {this, &GalleryBannerWidget::OnShowDetail}},
        {EventName::EVENT_GAME_GALLERY_CLOSE_DETAIL, {this, &GalleryBannerWidget::OnCloseDetail}},
        {EventName::EVENT_GAME_GALLERY_CLICK_LIKE, {this, &GalleryBannerWidget::OnClickLike}},
        {EventName::EVENT_GAME_GALLERY_CLICK_DOWN, {this, &GalleryBannerWidget::OnClickDown}},
        {EventName::EVENT_GAME_GALLERY_CLICK_SET, {this, &GalleryBannerWidget::OnClickSet}},
        {EventName::EVENT_GAME_GALLERY_CLICK_VIDEO, {this, &GalleryBannerWidget::OnVideoClick}},
        {EventName::EVENT_GAME_GALLERY_CLICK_DELETE, {this, &GalleryBannerWidget::OnClickDelete}},
        {EventName::EVENT_GAME_GALLERY_DELETE_SUSS, {this, &GalleryBannerWidget::OnDeleteSuss}},
    };
    for (const auto& [id, handle] : handlers) {
        if (on) bus.RegisterEvent(id, handle);
        else bus.UnRegisterEvent(id, handle);
    }
}

void GalleryBannerWidget::Awake() {
    // The pools are filled up front through the return functions, which hide the copies and park
    // them under this object. A failed copy is null and is ignored there.
    for (int i = 0; i < togPoolSize; ++i) ReturnTogToPool(TogItem ? qg::Templates::Instantiate(TogItem.Get(), transform()) : nullptr);
    for (int i = 0; i < detailPoolSize; ++i)
        ReturnDetailToPool(DetailItem ? qg::Templates::Instantiate(DetailItem.Get(), transform()) : nullptr);
    RegisterMessages(true);
    registered_ = true;
    Ref<GalleryBannerWidget> self(this);
    if (BtnNext) BtnNext->onClick.AddListener([self] { if (self) self->OnBtnNextClick(); });
    if (BtnPre) BtnPre->onClick.AddListener([self] { if (self) self->OnBtnPreClick(); });
    // These widths are read once and drive the later layout and wrapping; a template resized
    // afterwards would not be noticed.
    if (DetailItem) _detailItemWidth = DetailItem->transform()->size().x;
    if (TogItem) _toggleWidth = TogItem->transform()->size().x;
    if (toggleGroup) _togViewWidth = toggleGroup->rectTransform()->size().x;
    if (GoShow) GoShow->SetActive(false);
}

void GalleryBannerWidget::OnDestroy() {
    // The flag keeps an object whose Awake never ran from removing handlers it did not add.
    if (registered_) RegisterMessages(false);
    registered_ = false;
}

// ---- Pools ------------------------------------------------------------------------------------------

GameObject* GalleryBannerWidget::GetTogFromPool() {
    // Pooled objects may have been destroyed meanwhile, so dead entries are thrown away until a
    // live one turns up. An empty pool makes a new copy. The result is inactive, or null when no
    // copy can be made; the caller activates it once it is set up.
    while (!togPool.empty()) {
        Ref<GameObject> tog = togPool.front();
        togPool.pop_front();
        if (tog) return tog.Get();
    }
    GameObject* made = TogItem ? qg::Templates::Instantiate(TogItem.Get(), transform()) : nullptr;
    if (made) made->SetActive(false);
    return made;
}

void GalleryBannerWidget::ReturnTogToPool(GameObject* tog) {
    if (!tog) return;
    // Moving the toggle back under this object takes it out of the strip, whose children Rebuild
    // collects.
    tog->transform()->SetParent(transform(), false);
    tog->SetActive(false);
    togPool.emplace_back(tog);
}

GameObject* GalleryBannerWidget::GetDetailFromPool() {
    while (!detailPool.empty()) {
        Ref<GameObject> page = detailPool.front();
        detailPool.pop_front();
        if (page) return page.Get();
    }
    GameObject* made = DetailItem ? qg::Templates::Instantiate(DetailItem.Get(), transform()) : nullptr;
    if (made) made->SetActive(false);
    return made;
}

void GalleryBannerWidget::ReturnDetailToPool(GameObject* page) {
    if (!page) return;
    page->transform()->SetParent(transform(), false);
    page->SetActive(false);
    detailPool.emplace_back(page);
}

// The child order under TransDetail is the page order, since Rebuild attaches pages in the order
// of _items. The list is a snapshot, so a caller may move pages to another parent while going
// through it.
std::vector<GameObject*> GalleryBannerWidget::Pages() const {
    std::vector<GameObject*> out;
    if (Transform* parent = TransDetail.Get())
        for (int i = 0; i < parent->childCount(); ++i) out.push_back(parent->GetChild(i)->gameObject());
    return out;
}

std::optional<GamePhotoItem> GalleryBannerWidget::Current() const {
    if (curIndex < 0 || curIndex >= static_cast<int>(_items.size())) return std::nullopt;
    return _items[static_cast<std::size_t>(curIndex)];
}

// ---- Opening and rebuilding -------------------------------------------------------------------------

void GalleryBannerWidget::OnShowDetail(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for a payload of another type, and such a message is
    // ignored.
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    // The view is shown before Rebuild because Rebuild hides it again when there are no photos.
    if (GoShow) GoShow->SetActive(true);
    _fullInfo = *entry;
    IOSManager::Instance().SendBI("page_show", {{"page_name", std::string("gallery_info")}});
    Rebuild();
    SetShown(BtnNext, _items.size() > 1);
    SetShown(BtnPre, _items.size() > 1);
}

void GalleryBannerWidget::Rebuild() {
    GamePhotoManager* photos = GamePhotoManager::Instance();
    const bool liked = _fullInfo && photos && photos->IsPhotoLiked(_fullInfo->id);
    // The opened photo decides which list is browsed: a liked one opens the liked photos, any
    // other opens all of the player's photos. Without a manager the list is empty and the view
    // closes below.
    _items = !photos ? std::vector<GamePhotoItem>{} : liked ? photos->GetAllLikePhotos() : photos->GetAllMyPhotos();

    toggleArray.clear();
    // Counting down is needed because each return removes a child from the group and would shift
    // the indices after it.
    if (toggleGroup)
        for (int i = toggleGroup->transform()->childCount(); i-- > 0;)
            ReturnTogToPool(toggleGroup->transform()->GetChild(i)->gameObject());
    for (GameObject* page : Pages()) ReturnDetailToPool(page);
    posList.clear();

    if (_items.empty()) {
        // Nothing left to show: the view closes rather than pointing at no page.
        curIndex = 0;
        _moveToIndex = 0;
        _currentTogIndex = 0;
        if (GoShow) GoShow->SetActive(false);
        return;
    }

    const float step = _toggleWidth + _togSpacing;
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const GamePhotoItem& entry = _items[i];
        GameObject* tog = GetTogFromPool();
        if (!tog) break;
        if (toggleGroup) tog->transform()->SetParent(toggleGroup->transform(), false);
        ToolUtilMedia::ShowPhotoCharacter(RawAt(tog, "Img/Background"), At(tog, "Img/video"), nullptr, entry.id, "s", false,
                                          false)
            .Forget();
        auto* toggle = tog->GetComponent<qg::Toggle>();
        if (toggle) toggle->SetGroup(toggleGroup.Get());
        // When the opened photo is not in the list, for instance after its deletion, _moveToIndex
        // keeps its value from the previous rebuild and is clamped further down.
        if (_fullInfo && entry.id == _fullInfo->id) _moveToIndex = static_cast<int>(i);
        tog->SetActive(true);
        // A toggle from the pool may carry the component from an earlier use, so it is added just
        // once.
        if (!tog->GetComponent<BannerToggleView>()) tog->AddComponent<BannerToggleView>();
        tog->transform()->SetLocalPosition({step * static_cast<float>(i), 0, 0});
        // A null toggle is stored as well, which keeps the positions in toggleArray equal to those
        // in _items.
        toggleArray.emplace_back(toggle);
    }

    Ref<GalleryBannerWidget> self(this);
    for (std::size_t i = 0; i < _items.size(); ++i) {
        const GamePhotoItem entry = _items[i];
        GameObject* page = GetDetailFromPool();
        if (!page) break;
        if (TransDetail) page->transform()->SetParent(TransDetail.Get(), false);
        const bool video = V4PhotoLoader::GetLocalFilePath(entry.id).has_value();
        ToolUtilMedia::ShowPhotoCharacter(RawAt(page, "Image"), At(page, "video"), nullptr, entry.id, video ? "v" : "l", true,
                                          false)
            .Forget();
        if (auto* button = page->GetComponent<qg::Button>()) {
            // A reused page still holds the listener of the photo it showed before; without this a
            // tap would run both.
            button->onClick.RemoveAllListeners();
            button->onClick.AddListener([self, entry] {
                if (self) self->OnDetailClick(entry);
            });
        }
        page->SetActive(true);
        const float x = _detailItemWidth * static_cast<float>(i);
        page->transform()->SetLocalPosition({x, 0, 0});
        posList.push_back(x);
    }

    // With the index at 4 and four photos left after a deletion, the target becomes 3.
    const int target = std::min(_moveToIndex, static_cast<int>(_items.size()) - 1);
    // This has to be stored before MoveToPageImmediate, which takes the photo for its switch
    // message from _moveToIndex.
    _moveToIndex = target;
    MoveToPageImmediate(target);
    MoveToToggleImmediate(target);
    _direction = 1;
    // MoveToPageImmediate returns early when there are no pages, so the index is set here in
    // either case.
    curIndex = target;
}

// ---- Moves ------------------------------------------------------------------------------------------

void GalleryBannerWidget::MoveToPageImmediate(int targetIndex) {
    const std::vector<GameObject*> pages = Pages();
    if (pages.empty() || targetIndex < 0 || targetIndex >= static_cast<int>(posList.size())) return;
    curIndex = targetIndex;
    // Subtracting the target's offset puts the target at 0. With pages 1000 wide and target 2, the
    // pages stand at -2000, -1000, 0, 1000 and so on.
    for (std::size_t i = 0; i < pages.size() && i < posList.size(); ++i)
        pages[i]->transform()->SetLocalPosition({posList[i] - posList[static_cast<std::size_t>(targetIndex)], 0, 0});
    if (_moveToIndex >= 0 && _moveToIndex < static_cast<int>(_items.size()))
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_SWITCH_PIC, _items[static_cast<std::size_t>(_moveToIndex)]);
}

// Moves an object that is at or past one limit to the other side by a single shift; it does not
// repeat, so the object must be less than one full row out of place.
void GalleryBannerWidget::WrapX(Transform* t, float low, float high, float shift) {
    qg::Vec3 p = t->localPosition();
    if (p.x <= low) p.x += shift;
    else if (p.x >= high) p.x -= shift;
    t->SetLocalPosition({p.x, p.y, 0});
}

// Places the strip without animation, starting from the unshifted layout of Rebuild. With a toggle
// width of 100, spacing 20, a view of 500 and ten toggles, target 8 shifts everything by 960 and
// the limits are -350 and 350. Toggle 8 lands at 0, toggle 9 at 120, and toggle 0 goes from -960
// to 240, right behind toggle 9.
void GalleryBannerWidget::MoveToToggleImmediate(int targetIndex) {
    const int n = static_cast<int>(toggleArray.size());
    if (n == 0) return;
    const float step = _toggleWidth + _togSpacing;
    const float low = -0.5f * _togViewWidth - _toggleWidth, high = 0.5f * _togViewWidth + _toggleWidth;
    float shift = 0;
    if (n <= 3) {
        // Short strips are not centred on the target. Three toggles shift by one step so that the
        // middle one stands at 0; one or two stay where they are.
        shift = n == 3 ? step : 0;
    } else {
        targetIndex = std::clamp(targetIndex, 0, n - 1);
        shift = step * static_cast<float>(targetIndex);
    }
    for (const auto& toggle : toggleArray) {
        if (!toggle) continue;
        Transform* t = toggle->transform();
        qg::Vec3 p = t->localPosition();
        t->SetLocalPosition({p.x - shift, p.y, 0});
        WrapX(t, low, high, step * static_cast<float>(n));
    }
    _currentTogIndex = targetIndex;
    // The target is clamped just for four or more toggles, so the range is checked again here.
    if (targetIndex >= 0 && targetIndex < n && toggleArray[static_cast<std::size_t>(targetIndex)])
        toggleArray[static_cast<std::size_t>(targetIndex)]->SetIsOn(true);
}

// Slides the row by one page width, whatever the distance between the indices, so targetIndex must
// be the neighbour in the given direction, counting last and first as neighbours. Calls during a
// slide, for the current page or outside _items are dropped.
void GalleryBannerWidget::MoveToPage(int targetIndex, int direction) {
    std::vector<GameObject*> pages = Pages();
    if (isAnimating || pages.empty()) return;
    if (targetIndex == curIndex) return;
    if (targetIndex < 0 || targetIndex >= static_cast<int>(_items.size())) return;
    isAnimating = true;
    const float w = _detailItemWidth;
    const float n = static_cast<float>(pages.size());
    // Before the slide, pages on the far side are moved round so that one stands ready where the
    // next page comes in. With three pages 1000 wide at 0, 1000 and 2000, going back moves the
    // last one from 2000 to -1000, and the slide brings it to 0.
    for (GameObject* page : pages) {
        Transform* t = page->transform();
        qg::Vec3 p = t->localPosition();
        if (direction >= 0 && p.x <= -0.5f * w) t->SetLocalPosition({p.x + w * n, 0, 0});
        else if (direction < 0 && p.x >= (n - 1.5f) * w) t->SetLocalPosition({p.x - w * n, 0, 0});
    }
    for (GameObject* page : pages) {
        Transform* t = page->transform();
        qg::DOLocalMoveX(t, t->localPosition().x - w * static_cast<float>(direction), kMoveSeconds).SetEase(qg::Ease::OutQuad);
    }
    Ref<GalleryBannerWidget> self(this);
    // A timer as long as the slide ends the move. Until it fires, curIndex still names the page
    // being left, while the switch message below already carries the new photo.
    qg::Tweens::Sequence().AppendInterval(kMoveSeconds).AppendCallback([self, targetIndex] {
        if (!self) return;
        self->isAnimating = false;
        self->curIndex = targetIndex;
    });
    MoveToggleTrans(targetIndex);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_SWITCH_PIC, _items[static_cast<std::size_t>(targetIndex)]);
}

// Takes the direction from _direction and not from a parameter, so callers of MoveToPage must set
// that member first. The strip has its own guard, separate from that of the pages.
void GalleryBannerWidget::MoveToggleTrans(int targetIndex) {
    if (isTogAnimating) return;
    targetIndex = std::max(targetIndex, 0);
    if (targetIndex == _currentTogIndex) return;
    const int n = static_cast<int>(toggleArray.size());
    isTogAnimating = true;
    const float step = _toggleWidth + _togSpacing;
    // At this distance a toggle centred on its position is just out of view, so moving it round is
    // not seen: 300 for a view of 500 and a width of 100.
    const float edge = 0.5f * (_togViewWidth + _toggleWidth);
    for (const auto& toggle : toggleArray) {
        if (!toggle) continue;
        Transform* t = toggle->transform();
        qg::Vec3 p = t->localPosition();
        if (_direction >= 1 && p.x <= -edge) t->SetLocalPosition({p.x + step * static_cast<float>(n), p.y, 0});
        else if (_direction < 1 && p.x >= edge) t->SetLocalPosition({p.x - step * static_cast<float>(n), p.y, 0});
    }
    // Fewer than four toggles stay in place and just the selected one changes. Otherwise going
    // forward moves the strip left by one step.
    const float by = n >= 4 ? -step * static_cast<float>(_direction) : 0;
    for (const auto& toggle : toggleArray) {
        if (!toggle) continue;
        Transform* t = toggle->transform();
        qg::DOLocalMoveX(t, t->localPosition().x + by, kMoveSeconds).SetEase(qg::Ease::OutQuad);
    }
    // Unlike curIndex, this changes at the start of the move.
    _currentTogIndex = targetIndex;
    if (targetIndex < n && toggleArray[static_cast<std::size_t>(targetIndex)])
        toggleArray[static_cast<std::size_t>(targetIndex)]->SetIsOn(true);
    Ref<GalleryBannerWidget> self(this);
    qg::Tweens::Sequence().AppendInterval(kMoveSeconds).AppendCallback([self] {
        if (self) self->isTogAnimating = false;
    });
}

// Shared by the arrow and the slideshow; the click gate stays in the button handler so that
// automatic steps do not pass through it. After the last photo comes the first. With a single
// photo the target equals curIndex and MoveToPage does nothing.
void GalleryBannerWidget::NextPage() {
    if (_items.empty()) return;
    _direction = 1;
    const int last = static_cast<int>(_items.size()) - 1;
    MoveToPage(curIndex >= last ? 0 : curIndex + 1, 1);
}

void GalleryBannerWidget::OnBtnNextClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    NextPage();
}

void GalleryBannerWidget::OnBtnPreClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (_items.empty()) return;
    // MoveToggleTrans reads this during the call below, so it must be set first.
    _direction = -1;
    const int last = static_cast<int>(_items.size()) - 1;
    MoveToPage(curIndex <= 0 ? last : curIndex - 1, -1);
}

// ---- Slideshow and the bars -------------------------------------------------------------------------

void GalleryBannerWidget::OnVideoClick(std::uint32_t, const std::any&) {
    if (isAutoPlaying) return;
    if (_isShowTog) {
        // The flag is changed before the animation because ShowToggleAni reads it to choose its
        // end positions.
        _isShowTog = false;
        ShowToggleAni();
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_CLICK_DETAIL);
    }
    StartAutoPlay();
}

// A tap on the page shows or hides the bars and also ends a running slideshow. Which photo was
// tapped makes no difference.
void GalleryBannerWidget::OnDetailClick(const GamePhotoItem&) {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    _isShowTog = !_isShowTog;
    ShowToggleAni();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_CLICK_DETAIL);
    StopAutoPlay();
}

void GalleryBannerWidget::StartAutoPlay() {
    // The flag has to be set before the coroutine starts, since AutoPlay's loop ends at once when
    // it is false. Stopping the old coroutine keeps two of them from stepping the pages.
    isAutoPlaying = true;
    autoPlay_.Stop();
    autoPlay_ = StartCoroutine(AutoPlay());
}

void GalleryBannerWidget::StopAutoPlay() {
    if (!isAutoPlaying) return;
    isAutoPlaying = false;
    autoPlay_.Stop();
}

void GalleryBannerWidget::ToggleAutoPlay() {
    if (isAutoPlaying) StopAutoPlay();
    else StartAutoPlay();
}

// The floor of one second applies to values set here: 0.2 becomes 1. A running slideshow picks up
// the new value at its next wait.
void GalleryBannerWidget::SetAutoPlayInterval(float interval) { autoPlayInterval = std::max(interval, 1.0f); }

qg::Routine GalleryBannerWidget::AutoPlay() {
    while (isAutoPlaying) {
        co_await qg::WaitSeconds{autoPlayInterval};
        // The slideshow may have been stopped during the wait, so the flag is tested again before
        // a page is turned.
        if (!isAutoPlaying) co_return;
        if (!isAnimating && !isTogAnimating) NextPage();  // a step during a move is skipped
    }
}

// Slides the bottom bar and the arrows to fixed positions chosen by _isShowTog. The targets are
// absolute, so repeated or interrupted calls do not add up to a drift.
void GalleryBannerWidget::ShowToggleAni() {
    if (GoDetailBottom) qg::DOLocalMoveY(GoDetailBottom->transform(), _isShowTog ? -890.0f : -1700.0f, 0.2f).SetEase(qg::Ease::Linear);
    if (BtnNext) qg::DOLocalMoveX(BtnNext->transform(), _isShowTog ? 470.0f : 720.0f, 0.2f).SetEase(qg::Ease::Linear);
    if (BtnPre) qg::DOLocalMoveX(BtnPre->transform(), _isShowTog ? -470.0f : -720.0f, 0.2f).SetEase(qg::Ease::Linear);
}

// ---- Actions on the page on show --------------------------------------------------------------------

void GalleryBannerWidget::OnClickLike(std::uint32_t, const std::any&) {
    std::optional<GamePhotoItem> entry = Current();
    GamePhotoManager* photos = GamePhotoManager::Instance();
    if (!entry || !photos) return;
    // _items is not touched here, so a photo that loses its like stays in the browsed list until
    // the next Rebuild.
    if (photos->IsPhotoLiked(entry->id)) photos->RemoveFromLikePhotos(entry->id);
    else photos->AddToLikePhotos(*entry);
}

void GalleryBannerWidget::OnClickDown(std::uint32_t, const std::any&) {
    if (auto entry = Current()) GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_DOWN_INFO, *entry);
}

void GalleryBannerWidget::OnClickSet(std::uint32_t, const std::any&) {
    if (auto entry = Current()) GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_SET_INFO, *entry);
}

// Nothing is removed here; the message just names the photo. The view changes when the success
// message reaches OnDeleteSuss.
void GalleryBannerWidget::OnClickDelete(std::uint32_t, const std::any&) {
    if (auto entry = Current()) GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_DELETE_INFO, *entry);
}

void GalleryBannerWidget::OnCloseDetail(std::uint32_t, const std::any&) {
    // Thumbnails and pages stay attached while hidden; the next Rebuild returns them to the pools.
    if (GoShow) GoShow->SetActive(false);
}

void GalleryBannerWidget::OnDeleteSuss(std::uint32_t, const std::any&) {
    // A hidden view needs no update because OnShowDetail rebuilds it on opening.
    if (!GoShow || !GoShow->activeSelf()) return;
    Rebuild();
}
