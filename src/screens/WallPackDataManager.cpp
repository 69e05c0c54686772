/*
 * Draws photo packs from the per-tag pools, stores a chosen pack in the player's collection and
 * keeps count of the packs saved. The configuration is read anew through Config on each use, while
 * the count lives in the settings store, so the class has no data members of its own. File
 * downloads are started through Quietly and not waited for, so a save or preload returns without
 * knowing whether its files have arrived.
 */
#include "screens/WallPackDataManager.h"

#include "app/GameConst.h"
#include "app/LevelType.h"
#include "content/GamePhotoManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoLoader.h"
#include "content/V4PhotoLoader.h"
#include "platform/core/Log.h"
#include "platform/storage/SettingsStore.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

using qg::Task;

namespace {

// Runs a cache download on its own; its failure is only logged.
template <class T>
Task<void> Quietly(Task<T> download, std::string what) {
    // The callers drop the task with Forget, so a failure has no one to report to; caught here,
    // one failed download leaves the others running.
    try {
        co_await download;
    } catch (const std::exception& e) {
        qg::Log::Warn("WallPackDataManager: " + what + " not cached: " + e.what());
    }
}

} // namespace

WallpackInfo WallPackDataManager::Config() {
    const auto& config = GameConst::gameConfig();
    return config ? config->wallpackInfo : WallpackInfo{};
}

Task<std::vector<PhotoItem>> WallPackDataManager::GetShowList() {
    std::vector<PhotoItem> result;
    // A copy, because the loop suspends on each tag and the shared configuration may be replaced
    // meanwhile.
    const WallpackInfo info = Config();
    for (const TagsItem& tag : info.tags) {
        auto fetch = NetworkLocalCacheManager::GetPhotoItemsAsync(tag.tagname, tag.amt);
        std::vector<PhotoItem> photos = co_await fetch;
        for (PhotoItem& photo : photos) result.push_back(std::move(photo));
    }
    co_return result;
}

void WallPackDataManager::SaveToGallery(const std::vector<PhotoItem>& photos) {
    GamePhotoManager* collection = GamePhotoManager::Instance();
    for (const PhotoItem& photo : photos) {
        // Without details there is no id or file to work with, so the photo is neither cached nor
        // collected.
        if (!photo.imageInfoDetail) continue;
        const ImageInfo info = photo.imageInfoDetail->imageInfo;
        const std::string name = "photo " + std::to_string(info.id);
        // By server handle, as the pack has always cached them.
        if (info.v.empty()) Quietly(PhotoLoader::GetOrDownloadFileAsync(info.hid, "l"), name).Forget();
        else Quietly(PhotoLoader::GetOrDownloadFilePathAsync(info.hid, "v"), name).Forget();
        // By photo id, where the album and the wallpaper find collected photos.
        if (info.id > 0) {
            if (!info.s.empty()) Quietly(V4PhotoLoader::DownloadFileAsync(info.id, info.s, "s"), name).Forget();
            if (info.IsVideo()) Quietly(V4PhotoLoader::DownloadFilePathAsync(info.id, info.v), name).Forget();
            else if (!info.l.empty()) Quietly(V4PhotoLoader::DownloadFileAsync(info.id, info.l, "l"), name).Forget();
        }
        // Collected at once, whether or not the downloads above succeed.
        if (collection) collection->AddToMyPhotos(GamePhotoItem{LevelType::WallPack, -1, info.id});
    }
}

int WallPackDataManager::GetVipTimes() const {
    const int allowed = Config().vipFreeDownTimes;
    if (allowed <= 0) return 0;
    const int used = qg::SettingsStore::Main().GetInt(std::string(VipDownTimesKey), 0);
    // With 3 allowed and 1 used, 2 are left. If the configuration later allows only 1 after 2
    // saves, 1 - 2 is held at 0.
    return std::max(0, allowed - used);
}

void WallPackDataManager::AddVipsDownTimes() {
    qg::SettingsStore& store = qg::SettingsStore::Main();
    const std::string key(VipDownTimesKey);
    store.SetInt(key, store.GetInt(key, 0) + 1);
    store.Save();
}

void WallPackDataManager::CheckNeedPreloadPhotos() {
    for (const TagsItem& tag : Config().tags) {
        const int have = NetworkLocalCacheManager::CheckCount(tag.tagname);
        // Asks only for the gap: with an amount of 5 and 2 in the pool, 3 more are requested.
        if (have < tag.amt) Quietly(NetworkLocalCacheManager::PreCacheImagesAsync(tag.tagname, tag.amt - have), tag.tagname).Forget();
    }
}
