/*
 * Shows one tier of the pass and pays out its two rewards. SetData copies the tier, rewires the
 * buttons and draws pictures, amounts, lock and claim marks. A click passes its checks in the
 * click handler, and GetReward then records the claim, grants the reward and sends the refresh
 * event. The cell keeps only its copy of the tier; levels, blocks and claims are read from the
 * managers each time.
 */
#include "screens/SupremePassItem.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "board/GameToolManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progression/SupremePassManager.h"

#include <charconv>
#include <cmath>
#include <limits>

using qg::Ref;

namespace {

int Rounded(float num) {
    return Rounding::ToInt(num);
}

bool Claimed(int level, bool isSupreme) { return SupremePassManager::Instance().IsLevelClaimed(level, isSupreme); }

void Toast(const char* key) { GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr(key)); }

} // namespace

void SupremePassItem::Reflect(qg::FieldVisitor& v) {
    SimpleItem::Reflect(v);
    v.Component("BtnFree", BtnFree);
    v.Component("BtnSup", BtnSup);
    v.Component("imgFree", imgFree);
    v.Component("imgSup", imgSup);
    v.Component("txtFreeNum", txtFreeNum);
    v.Component("txtSupNum", txtSupNum);
    v.Component("TxtLevel", TxtLevel);
    v.Object("MaskFree", MaskFree);
    v.Object("ImgLockFree", ImgLockFree);
    v.Object("MaskSup", MaskSup);
    v.Object("GoImgPro", GoImgPro);
    v.Field("icons", icons);
}

// Without a precision, to_chars writes the shortest digits that read back as the same float, with
// a point whatever the locale: 50 gives "x50", 2.5 gives "x2.5".
std::string SupremePassItem::AmountText(float num) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, num);
    return "x" + (ec == std::errc() ? std::string(buffer, end) : std::string("0"));
}

int SupremePassItem::GetIndex(const std::string& type) {
    const char* words[] = {"coin", "diamond", "Remove", "Refresh", "undo", "addGrid"};
    // The order of the words decides when a type would fit several of them; the first fit wins.
    for (int i = 0; i < 6; ++i)
        if (ToolUtil::ContainsAllCharacters(type, words[i])) return i;
    return 100;
}

// Data of another type leaves the cell as it was, since the pointer form of any_cast returns null
// instead of throwing.
void SupremePassItem::SetData(const std::any& data) {
    const auto* tier = std::any_cast<SupremeAwardsItem>(&data);
    if (!tier) return;
    _itemInfo = *tier;
    Ref<SupremePassItem> self(this);
    if (BtnFree) {
        // The same cell can be given data again, for instance after a claim. Without the removal,
        // listeners would pile up and one click would run the handler several times.
        BtnFree->onClick.RemoveAllListeners();
        BtnFree->onClick.AddListener([self] { if (self) self->OnBtnFreeClick(); });
    }
    if (BtnSup) {
        BtnSup->onClick.RemoveAllListeners();
        BtnSup->onClick.AddListener([self] { if (self) self->OnBtnSupClick(); });
    }
    auto icon = [this](const std::string& type) -> std::string {
        const int i = GetIndex(type);
        // The 100 that GetIndex returns for an unknown type fails this bound as long as there are
        // no more than 100 icons, and so does a picture missing from a short list; both give an
        // empty name.
        return i < static_cast<int>(icons.size()) ? icons[static_cast<std::size_t>(i)] : std::string();
    };
    if (imgFree) imgFree->SetSprite(icon(tier->freeType));
    if (imgSup) imgSup->SetSprite(icon(tier->supType));
    if (txtFreeNum) txtFreeNum->SetText(AmountText(tier->freeNum));
    if (txtSupNum) txtSupNum->SetText(AmountText(tier->supNum));
    if (ImgLockFree) ImgLockFree->SetActive(IsFreeLock());
    const bool freeClaimed = Claimed(tier->level, false);
    if (MaskFree) MaskFree->SetActive(freeClaimed);
    if (GoImgPro) GoImgPro->SetActive(freeClaimed);
    if (MaskSup) MaskSup->SetActive(Claimed(tier->level, true));
    if (TxtLevel) TxtLevel->SetText(std::to_string(tier->level));
}

// Locked while either the game level or the block count is below the tier's. Equal values unlock
// it.
bool SupremePassItem::IsFreeLock() const {
    return GameDataManager::Instance().GetGameLevel() < _itemInfo.level ||
           SupremePassManager::Instance().GetSpeBlockCount() < _itemInfo.speBlocks;
}

// The conditions of IsFreeLock are tested one by one here, so that each refusal has its own
// message. The claimed test comes before the block test: claiming spends blocks, and a claimed
// tier should still answer that it is claimed.
void SupremePassItem::OnBtnFreeClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (GameDataManager::Instance().GetGameLevel() < _itemInfo.level) return Toast("not_yet_activated");
    if (Claimed(_itemInfo.level, false)) return Toast("already_claimed");
    if (SupremePassManager::Instance().GetSpeBlockCount() < _itemInfo.speBlocks) return Toast("Conditions not met");
    GetReward(_itemInfo.freeType, _itemInfo.freeNum, true);
}

// Same order of checks as the free reward, but against the second track's own claim record, so the
// two rewards of a tier are claimed independently.
void SupremePassItem::OnBtnSupClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (GameDataManager::Instance().GetGameLevel() < _itemInfo.level) return Toast("not_yet_activated");
    if (Claimed(_itemInfo.level, true)) return Toast("already_claimed");
    if (SupremePassManager::Instance().GetSpeBlockCount() < _itemInfo.speBlocks) return Toast("Conditions not met");
    GetReward(_itemInfo.supType, _itemInfo.supNum, false);
}

// Does no checks of its own; callers must have tested the level, the claim and the blocks, as both
// click handlers do.
void SupremePassItem::GetReward(const std::string& type, float num, bool isFree) {
    SupremePassManager& pass = SupremePassManager::Instance();
    // The flag names the second track, hence the negation of isFree.
    pass.ClaimLevel(_itemInfo.level, !isFree);
    if (isFree) pass.SpendSpeBlock(_itemInfo.speBlocks);  // the second track needs them but keeps them
    GameToolManager& tools = GameToolManager::Instance();
    // The first four types must match exactly, while the last two go by ContainsAllCharacters.
    // Coins take the amount as it is; diamonds, Remove, Refresh and undo take it rounded to a
    // whole number.
    if (type == "coin") GameDataManager::Instance().AddCoins(num, true);
    if (type == "diamond") GameDataManager::Instance().AddDiamonds(Rounded(num), true);
    if (type == "Remove") tools.AddGameRemove(Rounded(num));
    if (type == "Refresh") tools.AddGameRefresh(Rounded(num));
    if (ToolUtil::ContainsAllCharacters(type, "undo")) tools.AddGameUndo(Rounded(num));
    if (ToolUtil::ContainsAllCharacters(type, "addGrid")) tools.AddGameGrid();
    // Sent last: by now the claim and the reward are stored for the cells to read. The refresh can
    // also rebind this cell and overwrite _itemInfo, which `type` refers to, so nothing may use
    // `type` after it.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_SUPREME_REFRESH);
}
