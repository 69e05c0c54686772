/*
 * Keeps an album of photo ids per story level, in memory and in a JSON file, behind a single scene
 * component. Awake makes the first component the shared instance and loads the file; a later
 * component destroys itself without touching either. AddIds and AddId change the map and save at
 * once, and the getters answer from the map alone. LoadPhotos stands apart: it fetches a photo set
 * through the link and reports its last id, leaving it to the caller to put that id into an album.
 */
#include "progression/OurStoryUnlockManage.h"

#include "platform/core/GameContext.h"

#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/Files.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <string>

using qg::Files;
using qg::Log;

namespace {

constexpr const char* kFileName = "ourstory_unlock.json";

} // namespace

// Returns a reference to the slot inside the current game context, so Awake and OnDestroy change
// the shared instance by writing through it.
qg::Ref<OurStoryUnlockManage>& OurStoryUnlockManage::CurrentInstance() {
    struct Slot {
        qg::Ref<OurStoryUnlockManage> instance;
    };
    return qg::GameContext::Current().Get<Slot>().instance;
}

OurStoryUnlockManage* OurStoryUnlockManage::Instance() { return CurrentInstance().Get(); }

void OurStoryUnlockManage::Awake() {
    qg::Ref<OurStoryUnlockManage>& current = CurrentInstance();
    // A duplicate leaves before isInstance_ is set and before the file is read, so it neither
    // replaces the instance nor loads an album.
    if (current && current.Get() != this) {
        qg::GameObject::Destroy(this);
        return;
    }
    current.Reset(this);
    isInstance_ = true;
    gameObject()->DontDestroyOnLoad();
    savePath = Files::DataPath(kFileName);
    _level2Ids.clear();
    LoadData();
}

void OurStoryUnlockManage::OnDestroy() {
    // A duplicate turned away by Awake also gets here; the flag and the identity check keep its
    // destruction from clearing the slot of the real instance.
    if (isInstance_ && CurrentInstance().Raw() == this) CurrentInstance().Reset();
}

void OurStoryUnlockManage::LoadData() {
    _level2Ids.clear();
    if (!Files::Exists(savePath)) {
        ToolUtil::Log("OurStoryUnlockManage: no story albums saved yet");
        return;
    }
    std::string why = "it cannot be read";
    if (const std::optional<std::string> text = Files::TryReadAllText(savePath)) {
        try {
            const LevelIdsWrapper wrapper = qg::ParseJsonOrThrow<LevelIdsWrapper>(*text);
            // A record that parses but has no entries is treated as damaged and moved aside,
            // unlike an empty entries list, which is a valid state with no albums.
            if (wrapper.entries) {
                for (const LevelIdsEntry& entry : *wrapper.entries) {
                    // A level that occurs twice keeps its later list.
                    _level2Ids.insert_or_assign(entry.level, entry.ids);
                }
                return;
            }
            why = "no entries";
        } catch (const std::exception& e) {
            why = e.what();
        }
    }
    // The albums start empty; the damaged file is kept for a look, out of the way of the next save.
    std::string error;
    const bool moved = Files::MoveAside(savePath, &error) && error.empty();
    const std::string name = savePath.filename().string();
    Log::Error("OurStoryUnlockManage: " + name + " is not usable (" + why + "); starting with empty story albums, " +
               (moved ? "the file is kept as " + name + ".corrupt" : "and it could not be moved aside: " + error));
}

void OurStoryUnlockManage::SaveData() {
    LevelIdsWrapper wrapper;
    // The optional is filled even when there are no albums, so the saved record holds an empty
    // list, which LoadData accepts, and not a missing one.
    wrapper.entries.emplace();
    wrapper.entries->reserve(_level2Ids.size());
    for (const auto& [level, ids] : _level2Ids) wrapper.entries->push_back(LevelIdsEntry{level, ids});
    if (!Files::WriteAllText(savePath, qg::WriteJson(wrapper, true))) {
        Log::Error("OurStoryUnlockManage: the story albums could not be saved; the next change tries again");
    }
}

void OurStoryUnlockManage::AddIds(int level, const std::vector<int>& ids) {
    if (ids.empty()) return;
    std::vector<int>& list = _level2Ids[level];
    bool added = false;
    for (int id : ids) {
        // The search includes ids appended earlier in this loop: a list {4} given {7, 4, 7}
        // becomes {4, 7}.
        if (std::find(list.begin(), list.end(), id) == list.end()) {
            list.push_back(id);
            added = true;
        }
    }
    if (added) SaveData();
}

void OurStoryUnlockManage::AddId(int level, int index, int id) {
    if (index < 0) {
        Log::Warn("OurStoryUnlockManage: AddId with a negative slot " + std::to_string(index) + " ignored");
        return;
    }
    std::vector<int>& list = _level2Ids[level];
    const auto slot = static_cast<std::size_t>(index);
    if (slot < list.size()) {
        list[slot] = id;
    } else {
        // For a list {7} and index 3, resize gives {7, -1, -1} and the push puts id at position 3.
        // When index equals the size, resize changes nothing and id is simply appended.
        list.resize(slot, -1);
        list.push_back(id);
    }
    SaveData();
}

std::vector<int> OurStoryUnlockManage::GetIds(int level) const {
    auto it = _level2Ids.find(level);
    return it == _level2Ids.end() ? std::vector<int>{} : it->second;
}

int OurStoryUnlockManage::GetIdsCount(int level) const {
    auto it = _level2Ids.find(level);
    if (it == _level2Ids.end()) return 0;
    // Padding does not count: {7, -1, -1, 9} gives 2, although the list has four slots.
    return static_cast<int>(std::count_if(it->second.begin(), it->second.end(), [](int id) { return id > 0; }));
}

// Compares raw slot values, so asking for -1 finds the padding of a list with gaps.
bool OurStoryUnlockManage::HasId(int level, int id) const {
    auto it = _level2Ids.find(level);
    return it != _level2Ids.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

void OurStoryUnlockManage::SaveToFile() { SaveData(); }

// Replaces the albums in memory with those of the file; it does not merge them.
void OurStoryUnlockManage::LoadFromFile() { LoadData(); }

void OurStoryUnlockManage::ClearAllData() {
    // The file stays and is rewritten with an empty entries list, so a later load finds a valid
    // file without albums.
    _level2Ids.clear();
    SaveData();
}

qg::Task<OurStoryUnlockManage::LoadPhotosResult> OurStoryUnlockManage::LoadPhotos(int gameLevel, int num) {
    const std::string tag = GameDataManager::Links().GetCharacterTag(gameLevel);
    const std::optional<std::vector<int>> ids = co_await Links().LoadPhotoSet(gameLevel, tag, num);
    if (!ids) {
        ToolUtil::LogError("OurStoryUnlockManage: no photo set for level " + std::to_string(gameLevel) + ", tag " + tag);
        // The flag separates the two results that carry no id: false means no set was obtained,
        // true that the set was empty. A reply of {4, 9, 2} yields true and 2.
        co_return LoadPhotosResult{false, std::nullopt};
    }
    if (ids->empty()) co_return LoadPhotosResult{true, std::nullopt};
    co_return LoadPhotosResult{true, ids->back()};
}
