/*
 * Chooses the button's sprite and label once, at Start, so a later change of variant would not
 * show.
 */
#include "screens/BtnSvip.h"

#include "app/GameDataManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

void BtnSvip::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("icon", icon);
    v.Field("iconA", iconA);
    v.Field("iconB", iconB);
    v.Component("txtA", txtA);
    v.Component("txtB", txtB);
}

void BtnSvip::Start() {
    const bool platform = GameDataManager::Instance().IsPlatformGame();
    if (icon) {
        icon->SetSprite(platform ? iconB : iconA);
        // Follows SetSprite because the size comes from the sprite just set; the two variants may
        // differ in size.
        icon->SetNativeSize();
    }
    if (txtA) txtA->gameObject()->SetActive(!platform);
    if (txtB) txtB->gameObject()->SetActive(platform);
}
