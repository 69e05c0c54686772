#pragma once
#include <string_view>

// Two lifetime counters of the photo screens, kept in the settings store: the saves to the
// device gallery that were started from the counted screens, and the lobby wallpapers set;
// each compared with its threshold from the configuration. Static operations only; no state
// besides the two stored keys. Main loop only.
class GalleryPhotoManager {
public:
    GalleryPhotoManager() = delete;

    static constexpr std::string_view DownloadTimesKey = "GalleryDownloadAllTimes";
    static constexpr std::string_view SetWallpaperTimesKey = "PlayerSetWallpaperTimes";

    // The stored count of counted saves (0 when absent).
    static int GetDownloadTimes();
    // One more counted save, stored and saved at once. Called first thing by a counted save,
    // whether or not the save then succeeds.
    static void AddDownloadTimes();
    // False when GalleryInfo.Download.adChangeTimes is -1 (or there is no configuration yet);
    // otherwise whether the count has reached it.
    static bool IsChangeDownloadAd();

    // The stored count of wallpapers set (0 when absent).
    static int GetSetWallpaperAllTimes();
    // One more wallpaper set, stored and saved at once.
    static void AddSetWallpaperAllTimes();
    // The same comparison with GalleryInfo.Wallpaper.adChangeTimes.
    static bool IsChangeWallpaperAdType();

private:
    static void Increment(std::string_view key);
    static bool Reached(int count, int adChangeTimes);
};
