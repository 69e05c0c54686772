#include "startup/WireLinks.h"

#include "ads/AdMask.h"
#include "ads/AppsFlyerManager.h"
#include "ads/BIManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsOpenManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/MaxAdsSequenceManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnOpenManager.h"
#include "ads/TopOnRewardManager.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/SoundManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameToolManager.h"
#include "board/GameRevivalManager.h"
#include "board/MapManager.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoByTagLoader.h"
#include "content/ShowPhotoUtil.h"
#include "content/TextureRequestManager.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "content/V4PhotoSetLoader.h"
#include "progression/DailyRewardManager.h"
#include "progression/ExtraLevelManager.h"
#include "progression/OurStoryUnlockManage.h"
#include "progression/ProgressionModule.h"
#include "progression/SpecialLevelManager.h"
#include "progression/UnlockCharacterManager.h"
#include "screens/ExtraLevelComponents.h"
#include "screens/GalleryPhotoManager.h"
#include "startup/Main.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The app frame ------------------------------------------------------------------------------

void WireAppFrame() {
    // Button and effect sounds play through the sound manager once it exists.
    GameConst::Links().PlaySound.Wire([](const std::string& name) {
        if (SoundManager* sound = SoundManager::GetInstance()) sound->PlaySound(name);
    });
    // The music is paused while an app-open request waits, and resumed after.
    AdMask::Links().PauseMusic.Wire([] { SoundManager::Instance()->PauseAllAudio(); });
    AdMask::Links().ResumeMusic.Wire([] { SoundManager::Instance()->ResumeAllAudio(); });
}

// ---- The board ----------------------------------------------------------------------------------

void WireBoard() {
    // The level's character tag, and the saved stage, are the level info manager's.
    GameDataManager::Links().GetCharacterTag.Wire([](int level) { return GameLevelInfoManager::Instance().GetCharacterTag(level); });
    GameDataManager::Links().SaveStage.Wire([](int stage) { GameLevelInfoManager::Instance().SaveStage(stage); });
    // The check-in's tool awards are paid into the board's tool stocks.
    DailyRewardManager::Links().AddTool.Wire([](const std::string& tool, int num) {
        GameToolManager& tools = GameToolManager::Instance();
        if (tool == "Remove") tools.AddGameRemove(num);
        else if (tool == "Refresh") tools.AddGameRefresh(num);
        else if (tool == "undo") tools.AddGameUndo(num);
        else if (tool == "addGrid") tools.AddGameGrid();
    });
}

// ---- The photo content --------------------------------------------------------------------------

void WireContent() {
    // The photos of a level's character set.
    GameDataManager::Links().GetPhotosIdByCharacterTag.Wire(
        [](int level, const std::string& tag) { return V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(level, tag); });
    // The photo display finds the stored files in the level photo cache; a stored file that
    // will not decode or prepare is dropped, so the next request fetches it anew.
    ShowPhotoUtil::Links().LocalFileBytes.Wire([](int id, const std::string& kind) { return V4PhotoLoader::GetLocalFileBytes(id, kind); });
    ShowPhotoUtil::Links().LocalFilePath.Wire([](int id) { return V4PhotoLoader::GetLocalFilePath(id); });
    ShowPhotoUtil::Links().DiscardLocalFile.Wire([](int id, const std::string& kind) { V4PhotoLoader::DiscardLocalFile(id, kind); });
    // A refreshed photo URL updates its record in the per-tag pools.
    TextureRequestManager::Links().UpdateItem.Wire([](const PhotoItem& item) { NetworkLocalCacheManager::UpdateItem(item); });
    // The story album's slot fills fetch the level's photo set.
    OurStoryUnlockManage::Links().LoadPhotoSet.Wire([](int level, std::string tag, int num) {
        return V4PhotoSetLoader::LoadAndCache(level, std::move(tag), num);
    });
    // The extra levels' locked cards take their photos from the per-tag pools.
    ExtraLevelManager::Links().PhotoItems.Wire(&ExtraLevelPhotoPools::GetPhotoItems);
    ExtraLevelManager::Links().PhotoExcept.Wire(&ExtraLevelPhotoPools::GetPhotoExcept);
    // A won level fetches one photo of the level's character. The task catches its own
    // errors, so the board never sees one.
    NewMapView::Links().LoadLoverPhoto.Wire([](int level) { return PhotoByTagLoader::LoadWonLevelPhoto(level); });
}

// ---- The side modes -----------------------------------------------------------------------------

void WireProgression() {
    // The level being played for the special and the extra-level game types.
    GameDataManager::Links().SpecialLevel.Wire([] { return SpecialLevelManager::specialLevel(); });
    GameDataManager::Links().SelectedExtraLevel.Wire([]() -> std::optional<int> {
        const auto& card = ExtraLevelManager::Instance().SelectExtraLevelUIItem;
        if (!card) return std::nullopt;
        return card->level;
    });
    // A won main-line level's photos go to the story album (made when there is none).
    GameDataManager::Links().AddStoryIds.Wire(
        [](int level, const std::vector<int>& ids) { ProgressionModule::StoryAlbum().AddIds(level, ids); });
    // A won level's character photo is unlocked in the characters mode and saved.
    PhotoByTagLoader::Links().UnlockCharacter.Wire([](int level, int photoId) {
        UnlockCharacterManager::Instance()->AddToLevelExtraUnlock(level, photoId, /*autoSave=*/true);
    });
}

// ---- The screens --------------------------------------------------------------------------------

void WireScreens() {
    // A photo saved from the result popup counts in the gallery's save counter.
    NewGameResult::Links().AddDownloadTimes.Wire([] { GalleryPhotoManager::AddDownloadTimes(); });
}

// ---- The ads and analytics ----------------------------------------------------------------------

void WireAds() {
    // Analytics events of the app frame go out like every other event.
    GameConst::Links().SendBI.Wire([](const std::string& eventName, const qg::Json& properties) {
        BIManager::Instance().SendBI(eventName, BIManager::PropertiesFromJson(properties));
    });
    // Attribution events reach the SDK through the attribution manager, once it is there.
    GameConst::Links().ReportAfEvent.Wire(
        [](const std::string& eventId, const qg::OrderedMap<std::string, std::string>& values) {
            if (AppsFlyerManager* attribution = AppsFlyerManager::GetInstance())
                attribution->SendMessage(eventId, {values.begin(), values.end()});
        });

    // The first network: its managers after the SDK's first start, the facade's replies and
    // the rewarded-then-interstitial sequence.
    MaxAdsManager::Links().CreateRewardsManager.Wire(&MaxAdsRewardsManager::Create);
    MaxAdsManager::Links().CreateOpenManager.Wire(&MaxAdsOpenManager::Create);
    MaxAdsManager::Links().CreateSequenceManager.Wire(&MaxAdsSequenceManager::Create);
    MaxAdsManager::Links().ShowAdSuss.Wire([](bool showAdToast) { ShowAdManager::Instance().ShowAdSuss(showAdToast); });
    MaxAdsManager::Links().ShowAdFailed.Wire([] { ShowAdManager::Instance().ShowAdFailed(); });
    // The busy flag alone routes the notices: a request of another kind made during a
    // sequence changes the facade's pending kind, and must not strand the sequence.
    MaxAdsManager::Links().IsSequenceRunning.Wire([] { return MaxAdsSequenceManager::IsShowingSequence(); });
    MaxAdsManager::Links().SequenceInterstitialCompleted.Wire([] {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnInterstitialCompleted();
    });
    MaxAdsManager::Links().SequenceInterstitialFailed.Wire([] {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnInterstitialFailed();
    });

    // The second network: its managers after the SDK's first start, each on an object of its
    // own that survives scene loads.
    TopOnAdsManager::Links().CreateRewardManager.Wire([](TopOnAdsManager&) { TopOnRewardManager::Instance()->InitRewarded(); });
    TopOnAdsManager::Links().CreateIntManager.Wire([](TopOnAdsManager&) { TopOnIntManager::Instance()->InitInter(); });
    TopOnAdsManager::Links().CreateOpenManager.Wire(&TopOnOpenManager::Create);
}

// ---- The start-up -------------------------------------------------------------------------------

void WireStartup() {
    // The saved state that the start-up loads after the daily check-in's, in this order.
    Main::Links().LoadSavedState.Wire([] {
        GameLevelManager::LoadLastLevelPhotoItem();
        GameRevivalManager::Instance().LoadData();
        PhotoByTagLoader::InitializeStorage();
        GameLevelInfoManager::Instance().LoadLevel2NoFromPrefs();
        MapManager::Instance().LevelCombineDataManager();
    });
    // The ad network that the configuration names.
    Main::Links().InitAds.Wire([](bool secondNetwork) {
        if (secondNetwork) TopOnAdsManager::Instance()->InitTopOn();
        else MaxAdsManager::Instance()->MaxInit();
    });
}

} // namespace

void WireLinks() {
    WireAppFrame();
    WireBoard();
    WireContent();
    WireProgression();
    WireScreens();
    WireAds();
    WireStartup();
}
