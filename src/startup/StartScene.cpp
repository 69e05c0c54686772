#include "startup/StartScene.h"

#include "ads/AdsComponents.h"
#include "ads/InstallReferrerManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/OpenAdManagers.h"
#include "ads/TopOnAdManagers.h"
#include "ads/TopOnAdsManager.h"
#include "app/AppComponents.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoByTagLoader.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "board/MapManager.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "platform/host/Engine.h"
#include "platform/scene/Templates.h"
#include "progression/ProgressionModule.h"
#include "progression/UnlockCharacterManager.h"
#include "screens/GalleryPhotoManager.h"
#include "screens/ScreensComponents.h"
#include "startup/Main.h"
#include "board/GameToolManager.h"
#include "board/MoreBoardComponents.h"
#include "progression/DailyRewardManager.h"
#include "screens/RewardsComponents.h"

#include <string>

Main* StartScene::Build(qg::Engine& engine) {
    RegisterAppFrameComponents();
    RegisterBoardComponents();
    RegisterScreensComponents();
    GameLevelInfoManager::Register();
    V4PhotoManager::Register();
    V4PhotoLoader::Register();
    NetworkLocalCacheManager::Runtime();
    // A won level's character photo: unlocked in the characters mode and collected. The task
    // catches its own errors, so the board never sees one.
    PhotoByTagLoader::UnlockCharacterHook() = [](int level, int photoId) {
        UnlockCharacterManager::Instance()->AddToLevelExtraUnlock(level, photoId, /*autoSave=*/true);
    };
    NewMapView::LoadLoverPhotoHook() = [](int level) { return PhotoByTagLoader::LoadWonLevelPhoto(level); };
    // A photo saved from the result popup counts in the gallery's save counter.
    NewGameResult::AddDownloadTimesHook() = [] { GalleryPhotoManager::AddDownloadTimes(); };
    // The saved state that the start-up loads after the daily check-in's, in its order.
    Main::SavedStateLoads() = {
        [] { GameLevelManager::LoadLastLevelPhotoItem(); },
        [] { GameRevivalManager::Instance().LoadData(); },
        [] { PhotoByTagLoader::InitializeStorage(); },
        [] { GameLevelInfoManager::Instance().LoadLevel2NoFromPrefs(); },
        [] { MapManager::Instance().LevelCombineDataManager(); },
    };
    RegisterAdsComponents();
    MaxAdsRewardsManager::Register();
    Main::InitAdsHook() = [](bool secondNetwork) {
        if (secondNetwork) TopOnAdsManager::Instance()->InitTopOn();
        else MaxAdsManager::Instance()->MaxInit();
    };
    OpenAdManagers::Register();
    TopOnAdManagers::Register();
    ProgressionModule::Start();
    GameLayout::CreateLayers(engine);

    qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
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
    // The lobby's reward popups, and the check-in's tool awards paid into the board's stocks.
    RegisterRewardsComponents();
    DailyRewardManager::AddToolHook() = [](const std::string& tool, int num) {
        GameToolManager& tools = GameToolManager::Instance();
        if (tool == "Remove") tools.AddGameRemove(num);
        else if (tool == "Refresh") tools.AddGameRefresh(num);
        else if (tool == "undo") tools.AddGameUndo(num);
        else if (tool == "addGrid") tools.AddGameGrid();
    };
    // The tutorial overlay (opened by its template name through the tutorial popup manager), the
    // older revival popups and the older level result.
    RegisterMoreBoardComponents();
    return main;
}
