/*
 * Registers the app frame's components, from page and popup managers to toasts and text helpers,
 * with the component registry, each under a text name. Nothing is created here.
 */
#include "app/AppComponents.h"

#include "app/GuidePopupBase.h"
#include "app/GuidePopupManager.h"
#include "app/LanguageManager.h"
#include "app/NoNetworkTip.h"
#include "app/PageManager.h"
#include "app/PopupBase.h"
#include "app/PopupManager.h"
#include "app/ShowRewardAni.h"
#include "app/TextBestFit.h"
#include "app/TextLocalization.h"
#include "app/Toast.h"
#include "app/WaitingItem.h"
#include "platform/scene/ComponentRegistry.h"

void RegisterAppFrameComponents() {
    using qg::ComponentRegistry;
    // The name is a plain text, separate from the type argument: renaming a class leaves it
    // unchanged, and the compiler does not notice when the two differ. Here each text equals its
    // class name.
    ComponentRegistry::Register<PageManager>("PageManager");
    ComponentRegistry::Register<PopupManager>("PopupManager");
    ComponentRegistry::Register<GuidePopupManager>("GuidePopupManager");
    ComponentRegistry::Register<PopupBase>("PopupBase");
    ComponentRegistry::Register<GuidePopupBase>("GuidePopupBase");
    ComponentRegistry::Register<Toast>("Toast");
    ComponentRegistry::Register<NoNetworkTip>("NoNetworkTip");
    ComponentRegistry::Register<ShowRewardAni>("ShowRewardAni");
    ComponentRegistry::Register<WaitingItem>("WaitingItem");
    ComponentRegistry::Register<LanguageManager>("LanguageManager");
    ComponentRegistry::Register<TextLocalization>("TextLocalization");
    ComponentRegistry::Register<TextBestFit>("TextBestFit");
}
