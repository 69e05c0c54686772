/*
 * Binds one photo id to a tile: the loading marker goes up first, then a detached load fills the
 * picture.
 */
#include "screens/UISecretLoverShowItem.h"

#include "content/ToolUtilMedia.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"

void UISecretLoverShowItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("img", img);
    v.Object("video", video);
    v.Object("loading", loading);
    v.Component("btn", btn);
}

void UISecretLoverShowItem::SetData(int id) {
    shownId = id;
    if (qg::GameObject* l = loading.Get()) l->SetActive(true);
    // A tile without a video object passes null, since only an assigned one is dereferenced.
    ToolUtilMedia::ShowPhotoCharacter(img.Get(), video ? video->transform() : nullptr, loading.Get(), id, "s", false,
                                      false)
        .Forget();
}
