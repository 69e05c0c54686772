/*
 * Binds the extra- and special-level screens to their component names and serves photos to the
 * level cards as JSON records. Both photo functions are coroutines that ask
 * NetworkLocalCacheManager for PhotoItem values and convert them on the way out. Excluded photos
 * arrive as JSON too, so GetPhotoExcept matches them back to pool records by photo id before it
 * draws.
 */
#include "screens/ExtraLevelComponents.h"

#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoItem.h"
#include "platform/scene/ComponentRegistry.h"
#include "screens/InGameSpecial.h"
#include "screens/UIExtraLevel.h"
#include "screens/UIExtraLevelItem.h"
#include "screens/UIExtraLevelResult.h"
#include "screens/UISpecialLevelResult.h"

#include <algorithm>
#include <exception>

void RegisterExtraLevelComponents() {
    qg::ComponentRegistry::Register<UIExtraLevel>("UIExtraLevel");
    qg::ComponentRegistry::Register<UIExtraLevelItem>("UIExtraLevelItem");
    qg::ComponentRegistry::Register<UIExtraLevelResult>("UIExtraLevelResult");
    qg::ComponentRegistry::Register<InGameSpecial>("InGameSpecial");
    qg::ComponentRegistry::Register<UISpecialLevelResult>("UISpecialLevelResult");
}

namespace ExtraLevelPhotoPools {

qg::Task<std::vector<qg::Json>> GetPhotoItems(std::string tag, int count) {
    auto request = NetworkLocalCacheManager::GetPhotoItemsAsync(tag, count);
    std::vector<PhotoItem> items = co_await request;
    std::vector<qg::Json> records;
    for (const PhotoItem& item : items) records.push_back(qg::ToJson(item));
    co_return records;
}

// The parameters are taken by value because the coroutine may resume after the caller's arguments
// are gone.
qg::Task<std::optional<qg::Json>> GetPhotoExcept(std::string tag, std::vector<qg::Json> excluded) {
    // The pool compares records by identity: find the pool's own records of the excluded ids.
    std::vector<int> ids;
    for (const qg::Json& record : excluded) {
        // A record that throws while being converted is left out of the exclusions and does not
        // stop the draw.
        try {
            ids.push_back(qg::FromJson<PhotoItem>(record).imageInfoDetail->imageInfo.id);
        } catch (const std::exception&) {
        }
    }
    std::vector<PhotoItem> exclusions;
    // Asking for CheckCount items makes the search cover the pool; without ids or with an empty
    // pool the request is skipped.
    if (!ids.empty() && NetworkLocalCacheManager::CheckCount(tag) > 0) {
        auto all = NetworkLocalCacheManager::GetPhotoItemsAsync(tag, NetworkLocalCacheManager::CheckCount(tag));
        std::vector<PhotoItem> pool = co_await all;
        for (PhotoItem& item : pool)
            if (std::find(ids.begin(), ids.end(), item.imageInfoDetail->imageInfo.id) != ids.end())
                exclusions.push_back(std::move(item));
    }
    auto draw = NetworkLocalCacheManager::GetTextureAsyncExceptIds(tag, std::move(exclusions));
    std::optional<PhotoItem> photo = co_await draw;
    co_return photo ? std::optional<qg::Json>(qg::ToJson(*photo)) : std::nullopt;
}

} // namespace ExtraLevelPhotoPools
