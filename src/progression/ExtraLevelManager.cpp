#include "progression/ExtraLevelManager.h"

#include "app/GameConst.h"
#include "platform/core/Log.h"
#include "platform/storage/Files.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

using qg::Files;
using qg::Log;

namespace {

const ExtraLevelItem* FindConfigEntry(int id) {
    const auto& config = GameConst::gameConfig();
    if (!config) return nullptr;
    for (const ExtraLevelItem& entry : config->ExtraLevel)
        if (entry.id == id) return &entry;
    return nullptr;
}

} // namespace

ExtraLevelManager::ExtraLevelManager() { Load(); }

std::filesystem::path ExtraLevelManager::SavePath() { return Files::DataPath(std::string(SAVE_FILE_NAME)); }

void ExtraLevelManager::Load() {
    _data = ExtraLevelData{};
    const std::filesystem::path path = SavePath();
    if (!Files::Exists(path)) return;  // no cards saved yet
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

void ExtraLevelManager::Save() {
    if (!Files::WriteAllText(SavePath(), qg::WriteJson(_data, true))) {
        Log::Error("ExtraLevelManager: the saved extra-level cards could not be written; the next change tries again");
    }
}

std::vector<std::shared_ptr<ExtraLevelUIItem>> ExtraLevelManager::GetAllUnlockItems() const { return _data.items; }

void ExtraLevelManager::AddItem(const std::shared_ptr<ExtraLevelUIItem>& card) {
    if (!card) return;
    card->index = static_cast<int>(_data.items.size());
    _data.items.push_back(card);
    Save();
}

bool ExtraLevelManager::UpdateItem(int index, const std::shared_ptr<ExtraLevelUIItem>& card) {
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
