/*
 * Prepares the progression features at start-up: Start registers the component types, loads the
 * piggy-bank balance and makes sure the story album exists through StoryAlbum, which can also be
 * called on its own.
 */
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

OurStoryUnlockManage& ProgressionModule::StoryAlbum() {
    if (OurStoryUnlockManage* album = OurStoryUnlockManage::Instance()) return *album;
    qg::GameObject::Create("OurStoryUnlockManage")->AddComponent<OurStoryUnlockManage>();
    // Relies on the new component's Awake having run inside AddComponent, since that is what fills
    // the instance slot dereferenced here.
    return *OurStoryUnlockManage::Instance();
}

void ProgressionModule::Start() {
    qg::ComponentRegistry::Register<OurStoryUnlockManage>("OurStoryUnlockManage");
    qg::ComponentRegistry::Register<UnlockCharacterManager>("UnlockCharacterManager");

    PiggyBankManager::InitData();
    StoryAlbum();
}
