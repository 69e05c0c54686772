/*
 * Counts two kinds of event in the settings store and tells whether each count has reached its
 * configured threshold; nothing is cached here, so each call reads the store again.
 */
#include "screens/GalleryPhotoManager.h"

#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "platform/storage/SettingsStore.h"

#include <limits>

using qg::SettingsStore;

int GalleryPhotoManager::GetDownloadTimes() { return SettingsStore::Main().GetInt(DownloadTimesKey, 0); }

void GalleryPhotoManager::AddDownloadTimes() { Increment(DownloadTimesKey); }

bool GalleryPhotoManager::IsChangeDownloadAd() {
    if (!GameConst::gameConfig()) return false;
    return Reached(GetDownloadTimes(), GameConst::gameConfig()->GalleryInfo.Download.adChangeTimes);
}

int GalleryPhotoManager::GetSetWallpaperAllTimes() { return SettingsStore::Main().GetInt(SetWallpaperTimesKey, 0); }

void GalleryPhotoManager::AddSetWallpaperAllTimes() { Increment(SetWallpaperTimesKey); }

bool GalleryPhotoManager::IsChangeWallpaperAdType() {
    if (!GameConst::gameConfig()) return false;
    return Reached(GetSetWallpaperAllTimes(), GameConst::gameConfig()->GalleryInfo.Wallpaper.adChangeTimes);
}

void GalleryPhotoManager::Increment(std::string_view key) {
    SettingsStore& store = SettingsStore::Main();
    const int count = store.GetInt(key, 0);
    // A lifetime count stops at the largest value instead of wrapping round.
    store.SetInt(key, count < std::numeric_limits<int>::max() ? count + 1 : count);
    store.Save();
}

// Only -1 switches the threshold off. With 3, counts 0 to 2 give false and 3 or more give true;
// with 0 the result is already true at a count of 0.
bool GalleryPhotoManager::Reached(int count, int adChangeTimes) { return adChangeTimes != -1 && count >= adChangeTimes; }
