#pragma once
#include "content/GamePhotoItem.h"
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"

#include <any>
#include <optional>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RawImage;
class Transform;
} // namespace qg

// One photo of the gallery popup's grid: its small picture, and a tap that opens its detail
// view (EVENT_GAME_GALLERY_SHOW_FULL with the entry, then EVENT_ALBUM_SHOW_DETAIL_ITEM with its
// position). Main loop only.
class GalleryGridCell : public SimpleItem {
public:
    const char* TypeName() const override { return "GalleryGridCell"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Awake() override;

    qg::Ref<qg::RawImage> ImgShow;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::Button> BtnFull;

    std::optional<GamePhotoItem> Item;

    void SetData(const std::any& data) override;
    void OnBtnFullClick();
};
