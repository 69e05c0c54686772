/*
 * Manages two card lists: the saved cards, mirrored to a JSON file at each change, and the locked
 * cards, which live in memory and are built from the configuration and the photo pools. The file
 * is read at construction and by Reload. Building the locked list and replacing a played card are
 * coroutines that pause at their pool requests, so other code can change the list meanwhile; they
 * therefore gather results in locals and search for positions again after a pause. Cards are
 * shared objects, so a change made elsewhere to a saved card reaches the file with the next save.
 */
#include "progression/ExtraLevelManager.h"

#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/storage/Files.h"

#include "platform/storage/OrderedMap.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

using qg::Files;
using qg::Log;

namespace {

// Steps down one key per round, so after the loop the pointer stands on the id value itself. A
// missing key, a step that is no object or an id that is no integer gives 0, which is also the id
// in EmptyPhotoItem; 0 thus means no photo.
int PhotoId(const qg::Json& photo) {
    const qg::Json* id = photo.is_object() ? &photo : nullptr;
    for (const char* key : {"imageInfoDetail", "imageInfo", "id"}) {
        if (!id || !id->is_object()) return 0;
        auto it = id->find(key);
        id = it != id->end() ? &*it : nullptr;
    }
    return id && id->is_number_integer() ? id->get<int>() : 0;
}

std::string PhotoTag(const qg::Json& photo) {
    if (!photo.is_object()) return "";
    auto it = photo.find("type");
    return it != photo.end() && it->is_string() ? it->get<std::string>() : "";
}

} // namespace

// The pointer leads into the configuration's own list, so use it at once or copy the entry, as the
// two getters below do.
const ExtraLevelItem* ExtraLevelManager::FindConfigEntry(int id) {
    const auto& config = GameConst::gameConfig();
    if (!config) return nullptr;
    for (const ExtraLevelItem& entry : config->ExtraLevel)
        if (entry.id == id) return &entry;
    return nullptr;
}

ExtraLevelManager::ExtraLevelManager() { Load(); }

std::filesystem::path ExtraLevelManager::SavePath() { return Files::DataPath(std::string(SAVE_FILE_NAME)); }

void ExtraLevelManager::Load() {
    // Emptied first, so that Reload without a file leaves no cards rather than the earlier ones.
    // The locked list and the selected card are not touched.
    _data = ExtraLevelData{};
    const std::filesystem::path path = SavePath();
    if (!Files::Exists(path)) return;  // no cards saved yet
    // This reason stands when the text cannot be read; a parse error replaces it. A successful
    // load returns inside the try, so everything after this block is the failure path.
    std::string why = "it cannot be read";
    if (const std::optional<std::string> text = Files::TryReadAllText(path)) {
        try {
            _data = qg::ParseJsonOrThrow<ExtraLevelData>(*text);
            // A null entry in the list is no card.
            const auto removed = std::erase(_data.items, nullptr);
            if (removed > 0) Log::Warn("ExtraLevelManager: skipped " + std::to_string(removed) + " empty saved cards");
            return;
        } catch (const std::exception& e) {
            _data = ExtraLevelData{};
            why = e.what();
        }
    }
    // No cards; the damaged file is kept for a look, out of the way of the next save.
    std::string error;
    const bool moved = Files::MoveAside(path, &error) && error.empty();
    const std::string name = path.filename().string();
    Log::Error("ExtraLevelManager: " + name + " is not usable (" + why + "); starting without saved cards, " +
               (moved ? "the file is kept as " + name + ".corrupt" : "and it could not be moved aside: " + error));
}

// A failed write leaves the cards in memory as they are. As the whole list is written each time,
// the next successful save also contains the change that was missed.
void ExtraLevelManager::Save() {
    if (!Files::WriteAllText(SavePath(), qg::WriteJson(_data, true))) {
        Log::Error("ExtraLevelManager: the saved extra-level cards could not be written; the next change tries again");
    }
}

std::vector<std::shared_ptr<ExtraLevelUIItem>> ExtraLevelManager::GetAllUnlockItems() const { return _data.items; }

void ExtraLevelManager::AddItem(const std::shared_ptr<ExtraLevelUIItem>& card) {
    if (!card) return;
    // Taken before the append, so the size is the position the card is about to get: with 3 saved
    // cards it becomes 3, which UpdateItem accepts for this card from then on.
    card->index = static_cast<int>(_data.items.size());
    _data.items.push_back(card);
    Save();
}

bool ExtraLevelManager::UpdateItem(int index, const std::shared_ptr<ExtraLevelUIItem>& card) {
    // A locked card's index of -1 is refused here. The replacement's own index field is not
    // adjusted to the position.
    if (!card || index < 0 || static_cast<std::size_t>(index) >= _data.items.size()) return false;
    _data.items[static_cast<std::size_t>(index)] = card;
    Save();
    return true;
}

ExtraLevelItem ExtraLevelManager::GetConfigInfoById(int id) const {
    const ExtraLevelItem* entry = FindConfigEntry(id);
    return entry ? *entry : ExtraLevelItem{};
}

std::vector<AwardsItem> ExtraLevelManager::GetExtraResultAwards(int id) const {
    const ExtraLevelItem* entry = FindConfigEntry(id);
    return entry ? entry->awards : std::vector<AwardsItem>{};
}

void ExtraLevelManager::ForceSave() { Save(); }

void ExtraLevelManager::Reload() { Load(); }

qg::Task<void> ExtraLevelManager::InitAllLockItem() {
    // A task never started is not valid and a finished one is completed; both lead to a new build.
    if (_lockBuild.Valid() && !_lockBuild.IsCompleted()) return _lockBuild;
    _lockBuild = BuildAllLockItem();
    return _lockBuild;
}

qg::Task<void> ExtraLevelManager::BuildAllLockItem() {
    // Cleared at the start and filled in one step at the end, so an early return leaves it empty
    // and no half-built list shows during the requests.
    _allLockItem.clear();
    const auto config = GameConst::gameConfig();
    if (!config) co_return;
    // One pool request per tag, for the cards of all its entries, tags in order of first use.
    qg::OrderedMap<std::string, int> totals;
    // Entries with nums 2 and 3 for one tag make a single request for 5. The test keeps out
    // entries without cards, since the subscript alone would create their tag and cause a request
    // for 0 photos.
    for (const ExtraLevelItem& entry : config->ExtraLevel)
        if (entry.nums > 0) totals[entry.tag] += entry.nums;
    std::vector<qg::Json> photos;
    for (const auto& [tag, total] : totals) {
        auto request = Links().PhotoItems(tag, total);
        try {
            std::vector<qg::Json> got = co_await request;
            photos.insert(photos.end(), got.begin(), got.end());
        } catch (const std::exception& e) {
            Log::Error(std::string("ExtraLevelManager: the locked cards' photos could not be had: ") + e.what());
            co_return;
        }
    }
    std::vector<std::shared_ptr<ExtraLevelUIItem>> cards;
    for (const ExtraLevelItem& entry : config->ExtraLevel) {
        for (int n = 0; n < entry.nums; ++n) {
            qg::Json photo = ExtraLevelUIItem::EmptyPhotoItem();
            // The photos of all tags lie in one list, so the first with the entry's tag is taken
            // and then erased, which keeps two cards from getting the same record. If the pool
            // gave 4 photos for entries of 2 and 3 cards, the first entry gets two, the second
            // gets two and its last card stays empty.
            auto it = std::find_if(photos.begin(), photos.end(), [&](const qg::Json& p) { return PhotoTag(p) == entry.tag; });
            if (it != photos.end()) {
                photo = std::move(*it);
                photos.erase(it);
            }
            cards.push_back(std::make_shared<ExtraLevelUIItem>(-1, entry.id, false, entry.type, entry.tag, entry.use, 0,
                                                               std::move(photo), false));
        }
    }
    _allLockItem = std::move(cards);
}

qg::Task<void> ExtraLevelManager::UpdateAllLockItem(std::shared_ptr<ExtraLevelUIItem> card) {
    if (!card) {
        Log::Warn("ExtraLevelManager: no played card to replace");
        co_return;
    }
    // Compares the card objects, not their ids, as several locked cards can share one
    // configuration entry.
    auto at = std::find(_allLockItem.begin(), _allLockItem.end(), card);
    if (at == _allLockItem.end()) co_return;  // a saved card: the locked cards stay as they are
    // Put in place before the request, while the position found above is still valid; it also
    // marks the spot to look for afterwards.
    auto placeholder = std::make_shared<ExtraLevelUIItem>(-1, card->configId, false, card->type, card->tag, card->use,
                                                          card->level, ExtraLevelUIItem::EmptyPhotoItem(), false);
    *at = placeholder;
    std::vector<qg::Json> excluded;
    // Only cards of the same tag matter, since the request goes to that tag's pool; those with id
    // 0, the new placeholder among them, have no photo to exclude.
    for (const auto& other : _allLockItem)
        if (other && other->tag == card->tag && PhotoId(other->photoItem) != 0) excluded.push_back(other->photoItem);
    std::optional<qg::Json> photo;
    auto request = Links().PhotoExcept(card->tag, std::move(excluded));
    try {
        photo = co_await request;
    } catch (const std::exception& e) {
        Log::Error(std::string("ExtraLevelManager: no fresh photo for a played card: ") + e.what());
        co_return;
    }
    // Without a photo, as after a failed request, the placeholder stays in the list.
    if (!photo) co_return;
    // A new object, so whoever already holds the placeholder does not see it change.
    auto fresh = std::make_shared<ExtraLevelUIItem>(*placeholder);
    fresh->photoItem = std::move(*photo);
    // The list may have been rebuilt meanwhile: then the fresh card goes at its end.
    auto again = std::find(_allLockItem.begin(), _allLockItem.end(), placeholder);
    if (again != _allLockItem.end()) *again = fresh;
    else _allLockItem.push_back(fresh);
}
