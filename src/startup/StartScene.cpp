#include "startup/StartScene.h"

#include "ads/AdsComponents.h"
#include "ads/InstallReferrerManager.h"
#include "app/AppComponents.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/MoreBoardComponents.h"
#include "content/NetworkLocalCacheManager.h"
#include "platform/host/Engine.h"
#include "platform/scene/Templates.h"
#include "progression/ProgressionModule.h"
#include "screens/CollectionComponents.h"
#include "screens/ExtraLevelComponents.h"
#include "screens/RewardsComponents.h"
#include "screens/ScreensComponents.h"
#include "screens/StoryComponents.h"
#include "screens/WallsComponents.h"
#include "startup/Main.h"
#include "startup/WireLinks.h"

Main* StartScene::Build(qg::Engine& engine) {
    RegisterAppFrameComponents();
    RegisterBoardComponents();
    // The tutorial overlay (opened by its template name through the tutorial popup manager), the
    // older revival popups and the older level result.
    RegisterMoreBoardComponents();
    RegisterScreensComponents();
    // The lobby's side modes and collection screens.
    RegisterStoryComponents();
    RegisterCollectionComponents();
    RegisterRewardsComponents();
    RegisterExtraLevelComponents();
    RegisterWallsComponents();
    // Every link between the subsystems, in one place.
    WireLinks();
    NetworkLocalCacheManager::Runtime();
    RegisterAdsComponents();
    ProgressionModule::Start();
    GameLayout::CreateLayers(engine);

    // The shipped text table is parsed on a worker while the rest of the scene is built; the
    // first frame's loading overlay needs it.
    qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>()->PrefetchBuiltInTable();
    qg::GameObject* start = qg::GameObject::Create("Main");
    start->AddComponent<PageManager>();
    start->AddComponent<PopupManager>();
    start->AddComponent<GuidePopupManager>();
    Main* main = start->AddComponent<Main>();
    main->PageLayout = GameLayout::PageLayout();
    main->PopupLayout = GameLayout::PopupLayout();
    main->GuideLayout = GameLayout::GuideLayout();
    main->TopLayout = GameLayout::TopLayout();

    qg::Templates::Instantiate("ShowRewardAni");
    qg::Templates::Instantiate("Toast");
    qg::Templates::Instantiate("NoNetworkTip");
    qg::Templates::Instantiate("AdMask");
    qg::GameObject::Create("InstallReferrerManager")->AddComponent<InstallReferrerManager>();
    return main;
}
