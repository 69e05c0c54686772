#include "screens/UIExtraLevelResult.h"

#include "app/UIConst.h"
#include "progression/ExtraLevelManager.h"

const char* UIExtraLevelResult::PopupName() const { return UIConst::UIExtraLevelResult; }

void UIExtraLevelResult::Start() {
    SideLevelResult::Start();
    // A card whose awards were taken offers only the way on.
    const auto& card = ExtraLevelManager::Instance().SelectExtraLevelUIItem;
    const bool received = card && card->isGet;
    SetShown(BtnReceived, !received);
    SetShown(BtnNext, received);
}

std::vector<AwardsItem> UIExtraLevelResult::LoadAwards() const {
    const auto& card = ExtraLevelManager::Instance().SelectExtraLevelUIItem;
    return card ? ExtraLevelManager::Instance().GetExtraResultAwards(card->configId) : std::vector<AwardsItem>{};
}

void UIExtraLevelResult::AfterAwards() {
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
    const auto& card = extra.SelectExtraLevelUIItem;
    if (!card) return;
    card->isGet = true;
    // A saved card is stored again with the flag; a card of the locked list (index -1) is not.
    extra.UpdateItem(card->index, card);
}
