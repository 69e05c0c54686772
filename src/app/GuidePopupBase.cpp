/*
 * Closes a tutorial popup by advancing the manager's queue first and then destroying the popup's
 * object.
 */
#include "app/GuidePopupBase.h"

#include "app/GameConst.h"
#include "app/GuidePopupManager.h"
#include "platform/scene/GameObject.h"

void GuidePopupBase::Close() {
    if (GuidePopupManager* manager = GameConst::GuidePopupMgr().Get()) manager->HidePopup();
    qg::GameObject::Destroy(gameObject());
}
