#include "screens/UISpecialLevelResult.h"

#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/UIConst.h"
#include "content/GameLevelManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/ui/Button.h"
#include "progression/SpecialLevelManager.h"

void UISpecialLevelResult::Reflect(qg::FieldVisitor& v) {
    SideLevelResult::Reflect(v);
    v.Component("BtnNextLevel", BtnNextLevel);
}

const char* UISpecialLevelResult::PopupName() const { return UIConst::UISpecialLevelResult; }

void UISpecialLevelResult::BeforeStart() {
    if (!IsWin()) return;
    // A won special level is over: its photo becomes the last level's, and it is closed at the
    // main-line level.
    GameLevelManager::LastLevelPhotoItem(GameLevelManager::Instance().SelectBgPhotoItem);
    SpecialLevelManager::Instance().SaveListToPrefs(GameDataManager::Instance().GetSaveGameLevel());
}

std::vector<AwardsItem> UISpecialLevelResult::LoadAwards() const {
    const auto& config = GameConst::gameConfig();
    return config ? config->SpecialLevelInfo.awards : std::vector<AwardsItem>{};
}
