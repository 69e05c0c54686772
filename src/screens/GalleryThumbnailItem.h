#pragma once
#include "content/GamePhotoItem.h"
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"

#include <any>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Transform;
} // namespace qg

// A grid cell of the album (and of the gallery popup): the small picture of one collected
// photo, a video mark, and a heart that likes or unlikes the photo in place.
class GalleryThumbnailItem : public SimpleItem {
public:
    const char* TypeName() const override { return "GalleryThumbnailItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // Binds a GamePhotoItem (boxed).
    void SetData(const std::any& data) override;
    // Sends EVENT_GAME_GALLERY_SHOW_FULL with the entry, then EVENT_ALBUM_SHOW_DETAIL_ITEM with
    // the cell's index.
    void OnBtnFullClick();
    void OnBtnLikeClick();
    void ShowImgLikeAni();

    qg::Ref<qg::Button> BtnFull;
    qg::Ref<qg::Button> BtnLike;
    qg::Ref<qg::RawImage> Img;
    qg::Ref<qg::GameObject> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::GameObject> imgGif;
    qg::Ref<qg::Transform> imgLike;

    GamePhotoItem _itemInfo;
    bool _itemIsLike = false;
    bool _isAni = false;
};
