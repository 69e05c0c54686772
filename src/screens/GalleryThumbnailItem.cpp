/*
 * Fills an album cell with a photo and lets its heart switch the like on and off. SetData copies
 * the entry and reads the like state once; from then on _itemIsLike is the cell's own copy, which
 * ShowImgLikeAni flips as it changes the stored list. _isAni links the tap handler with the tween:
 * set when a heart animation starts and cleared when it completes, it makes further heart taps do
 * nothing meanwhile.
 */
#include "screens/GalleryThumbnailItem.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "content/GamePhotoManager.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/TweenShortcuts.h"

using qg::Ref;

void GalleryThumbnailItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Component("BtnFull", BtnFull);
    v.Component("BtnLike", BtnLike);
    v.Component("Img", Img);
    v.Object("video", video);
    v.Object("loading", loading);
    v.Object("imgGif", imgGif);
    v.Component("imgLike", imgLike);
}

void GalleryThumbnailItem::SetData(const std::any& data) {
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    _itemInfo = *entry;
    GamePhotoManager* photos = GamePhotoManager::Instance();
    _itemIsLike = photos && photos->IsPhotoLiked(_itemInfo.id);

    if (qg::GameObject* l = loading.Get()) l->SetActive(true);
    ToolUtilMedia::ShowPhotoCharacter(Img.Get(), video ? video->transform() : nullptr, loading.Get(), _itemInfo.id,
                                      "s", false, false)
        .Forget();
    if (qg::GameObject* mark = imgGif.Get()) mark->SetActive(V4PhotoLoader::GetLocalFilePath(_itemInfo.id).has_value());
    if (qg::Transform* heart = imgLike.Get()) heart->gameObject()->SetActive(_itemIsLike);

    Ref<GalleryThumbnailItem> self(this);
    if (qg::Button* b = BtnFull.Get())
        b->onClick.AddListener([self] {
            if (GalleryThumbnailItem* cell = self.Get()) cell->OnBtnFullClick();
        });
    if (qg::Button* b = BtnLike.Get())
        b->onClick.AddListener([self] {
            if (GalleryThumbnailItem* cell = self.Get()) cell->OnBtnLikeClick();
        });
}

void GalleryThumbnailItem::OnBtnFullClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_SHOW_FULL, _itemInfo);
    GameConst::Messenger().SendEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, index);
}

void GalleryThumbnailItem::OnBtnLikeClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (_isAni) return;
    ShowImgLikeAni();
}

void GalleryThumbnailItem::ShowImgLikeAni() {
    GamePhotoManager* photos = GamePhotoManager::Instance();
    qg::Transform* heart = imgLike.Get();
    Ref<GalleryThumbnailItem> self(this);
    // The stored list changes before the animation, so the like counts even when the template has
    // no heart; in that case _isAni is not set either.
    if (_itemIsLike) {
        if (photos) photos->RemoveFromLikePhotos(_itemInfo.id);
        if (heart) {
            qg::DOKill(heart);
            _isAni = true;
            heart->SetLocalScale({1, 1, 1});
            Ref<qg::GameObject> mark(heart->gameObject());
            // The heart is hidden only once it has shrunk to 0, because hiding it at the start
            // would leave nothing to see. It has its own Ref, checked apart from the cell's.
            qg::DOScale(heart, 0.0f, 0.2f).SetEase(qg::Ease::OutBounce).OnComplete([self, mark] {
                if (qg::GameObject* m = mark.Get()) m->SetActive(false);
                if (GalleryThumbnailItem* cell = self.Get()) cell->_isAni = false;
            });
        }
    } else {
        if (photos) photos->AddToLikePhotos(_itemInfo);
        if (heart) {
            qg::DOKill(heart);
            _isAni = true;
            // Scale 0 is set before the heart is activated, so it grows from nothing instead of
            // appearing at full size first.
            heart->SetLocalScale({0, 0, 1});
            heart->gameObject()->SetActive(true);
            qg::DOScale(heart, 1.0f, 0.2f).SetEase(qg::Ease::InBounce).OnComplete([self] {
                if (GalleryThumbnailItem* cell = self.Get()) cell->_isAni = false;
            });
        }
    }
    // Flipped last, because the branch above is chosen by the old value.
    _itemIsLike = !_itemIsLike;
}
