#include "progression/ProgressionModule.h"

#include "app/GameDataManager.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "progression/DailyRewardManager.h"
#include "progression/ExtraLevelManager.h"
#include "progression/OurStoryUnlockManage.h"
#include "progression/PiggyBankManager.h"
#include "progression/SpecialLevelManager.h"
#include "progression/UnlockCharacterManager.h"

#include <optional>
#include <vector>

namespace {

// The story album's instance, made when none exists (its creation adopts it and loads it).
OurStoryUnlockManage& StoryAlbum() {
    if (OurStoryUnlockManage* album = OurStoryUnlockManage::Instance()) return *album;
    qg::GameObject::Create("OurStoryUnlockManage")->AddComponent<OurStoryUnlockManage>();
    return *OurStoryUnlockManage::Instance();
}

} // namespace

void ProgressionModule::Start() {
    qg::ComponentRegistry::Register<OurStoryUnlockManage>("OurStoryUnlockManage");
    qg::ComponentRegistry::Register<UnlockCharacterManager>("UnlockCharacterManager");

    PiggyBankManager::InitData();
    StoryAlbum();

    GameDataManager::SpecialLevelHook() = [] { return SpecialLevelManager::specialLevel(); };
    GameDataManager::SelectedExtraLevelHook() = []() -> std::optional<int> {
        const auto& card = ExtraLevelManager::Instance().SelectExtraLevelUIItem;
        if (!card) return std::nullopt;
        return card->level;
    };
    GameDataManager::AddStoryIdsHook() = [](int level, const std::vector<int>& ids) { StoryAlbum().AddIds(level, ids); };
}

void ProgressionModule::Stop() {
    GameDataManager::SpecialLevelHook() = nullptr;
    GameDataManager::SelectedExtraLevelHook() = nullptr;
    GameDataManager::AddStoryIdsHook() = nullptr;
}
