#pragma once
#include "app/GameConfig.h"
#include "app/Singleton.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"

#include <string_view>
#include <vector>

// The wallpaper packs: draws a pack from the per-tag photo pools (for every configured tag up to
// its amount of photos the player has not collected), saves a pack into the player's collection
// as wallpaper-pack photos (level -1), and counts the pack saves against the configured lifetime
// allowance under "WallPackVipDownTimes". Main loop only.
//
// A save also starts caching every photo's files, without waiting: by its server handle (its
// large picture or its video, in the handle cache) and by its photo id with the record's own
// URLs (its small picture, and its large picture or its video, in the id-keyed cache), which is
// where the album, the lobby wallpaper and the gallery saves look for collected photos.
class WallPackDataManager : public Singleton<WallPackDataManager> {
public:
    static constexpr std::string_view VipDownTimesKey = "WallPackVipDownTimes";

    // The pack: the tags' photos in tag order, each tag's fetch awaited before the next.
    qg::Task<std::vector<PhotoItem>> GetShowList();
    // Adds the photos to the collection and starts their downloads; returns at once.
    void SaveToGallery(const std::vector<PhotoItem>& photos);
    // Pack saves left: 0 when the allowance is 0 or less (or there is no configuration).
    int GetVipTimes() const;
    // One pack save more, stored and saved.
    void AddVipsDownTimes();
    // Tops up every tag's pool to its amount, without waiting.
    void CheckNeedPreloadPhotos();

    // The configuration's wallpaper packs (empty without a configuration).
    static WallpackInfo Config();

private:
    friend class Singleton<WallPackDataManager>;
    WallPackDataManager() = default;
};
