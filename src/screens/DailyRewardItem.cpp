/*
 * Fills one day cell from a configuration entry. SetData sets the overlay and the day text, then
 * pairs awards with slots by position and hands them to SetIcon. SetIcon asks GetIndex which
 * picture fits the award's type and writes the amount into the slot's text. The claimed state is
 * read from DailyRewardManager at the time of the call, so SetData has to run again after a claim
 * for the overlay to change.
 */
#include "screens/DailyRewardItem.h"

#include "app/Rounding.h"
#include "app/ToolUtil.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "progression/DailyRewardManager.h"

#include <charconv>
#include <cmath>

namespace {

// A number in its shortest general form ("100", "1.5").
std::string Shortest(float value) {
    // to_chars writes no terminating zero, so the string is built up to the returned end pointer.
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// 2 decimals, halves to even.
float RoundCents(float value) {
    return static_cast<float>(Rounding::ToCents(value));
}

} // namespace

void DailyRewardItem::Reflect(qg::FieldVisitor& v) {
    Behaviour::Reflect(v);
    v.Component("tog", tog);
    v.Component("txtDay", txtDay);
    v.ObjectList("awardGos", awardGos);
    v.Object("goMask", goMask);
    v.Field("icons", icons);
}

void DailyRewardItem::SetData(const Part1Item& entry) {
    if (goMask) goMask->SetActive(DailyRewardManager::Instance().HasClaimedId(entry.id));
    if (txtDay) txtDay->SetText(ToolUtil::GetConfigLanStr("Day {0}", std::to_string(entry.day)));
    // The shorter list ends the loop: three awards with two slots fill two. A null slot still uses
    // up its award.
    for (std::size_t i = 0; i < entry.awards.size() && i < awardGos.size(); ++i) {
        qg::GameObject* slot = awardGos[i].Get();
        if (!slot) continue;
        slot->SetActive(true);
        SetIcon(slot, entry.awards[i]);
    }
}

void DailyRewardItem::SetIcon(qg::GameObject* slot, const AwardsItem& award) {
    float amount = award.num;
    auto* image = slot->GetComponent<qg::Image>();
    if (award.type == "dr") {
        amount = RoundCents(award.num);
    } else if (image) {
        const int index = GetIndex(award.type);
        if (index >= 0 && index < static_cast<int>(icons.size())) {
            // An earlier call may have disabled this image for an unknown award.
            image->SetEnabled(true);
            image->SetSprite(icons[static_cast<std::size_t>(index)]);
            image->SetNativeSize();
        } else {
            image->SetEnabled(false);  // no picture for an award the game does not know
        }
    }
    if (qg::Transform* num = slot->transform()->Find("TxtNum"))
        if (auto* text = num->gameObject()->GetComponent<qg::Text>()) text->SetText("x" + Shortest(amount));
}

int DailyRewardItem::GetIndex(std::string_view type) {
    static constexpr std::string_view kWords[] = {"coin", "diamond", "Remove", "Refresh", "undo", "addGrid"};
    for (int i = 0; i < 6; ++i)
        if (ToolUtil::ContainsAllCharacters(type, kWords[i])) return i;
    // SetIcon's range check turns this into a hidden picture while icons holds at most 100
    // entries.
    return 100;
}
