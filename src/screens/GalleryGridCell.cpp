/*
 * Binds one gallery photo to a grid cell: SetData copies the entry into Item and starts loading
 * its picture, and the tap listener added in Awake later reads that copy.
 */
#include "screens/GalleryGridCell.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "content/ToolUtilMedia.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"

void GalleryGridCell::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Component("ImgShow", ImgShow);
    v.Component("video", video);
    v.Object("loading", loading);
    v.Component("BtnFull", BtnFull);
}

void GalleryGridCell::Awake() {
    if (!BtnFull) return;
    qg::Ref<GalleryGridCell> self(this);
    // Clearing first leaves this listener as the only one, so one tap runs the handler once.
    BtnFull->onClick.RemoveAllListeners();
    BtnFull->onClick.AddListener([self] {
        if (self) self->OnBtnFullClick();
    });
}

void GalleryGridCell::SetData(const std::any& data) {
    // The pointer form of any_cast gives null for a payload of another type, and the cell then
    // keeps its former entry and picture.
    const auto* entry = std::any_cast<GamePhotoItem>(&data);
    if (!entry) return;
    Item = *entry;
    if (loading) loading->SetActive(true);
    ToolUtilMedia::ShowPhotoCharacter(ImgShow.Get(), video.Get(), loading.Get(), entry->id, "s", false, true).Forget();
}

void GalleryGridCell::OnBtnFullClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (!Item) return;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GALLERY_SHOW_FULL, *Item);
    GameConst::Messenger().SendEvent(EventName::EVENT_ALBUM_SHOW_DETAIL_ITEM, index);
}
