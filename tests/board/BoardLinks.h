#pragma once
// Wiring of the links that the board and the screens above it use, for tests that do not build
// the start scene.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "content/ShowPhotoUtil.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "support/Links.h"

#include <string>

// The level info manager's character tags and saved stage, as the game wires them; the sounds,
// the analytics, the side modes, the level photo sets, the won level's photo and the gallery
// counter do nothing.
inline void WireBoardLinks() {
    auto& data = GameDataManager::Links();
    data.GetCharacterTag.Wire([](int level) { return GameLevelInfoManager::Instance().GetCharacterTag(level); });
    data.SaveStage.Wire([](int stage) { GameLevelInfoManager::Instance().SaveStage(stage); });
    qgtest::WireIdle(data.GetPhotosIdByCharacterTag, data.AddStoryIds, data.SpecialLevel, data.SelectedExtraLevel,
                     GameConst::Links().PlaySound, GameConst::Links().SendBI, GameConst::Links().ReportAfEvent,
                     NewMapView::Links().LoadLoverPhoto, NewGameResult::Links().AddDownloadTimes);
}

// The level photo sets and the stored photo files of the photo content, as the game wires them.
inline void WirePhotoLinks() {
    GameDataManager::Links().GetPhotosIdByCharacterTag.Wire(
        [](int level, const std::string& tag) { return V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(level, tag); });
    auto& photos = ShowPhotoUtil::Links();
    photos.LocalFileBytes.Wire([](int id, const std::string& kind) { return V4PhotoLoader::GetLocalFileBytes(id, kind); });
    photos.LocalFilePath.Wire([](int id) { return V4PhotoLoader::GetLocalFilePath(id); });
    photos.DiscardLocalFile.Wire([](int id, const std::string& kind) { V4PhotoLoader::DiscardLocalFile(id, kind); });
}
