#pragma once
#include "app/GameConfig.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <string>
#include <string_view>
#include <vector>

namespace qg {
class FieldVisitor;
class GameObject;
class Text;
class Toggle;
} // namespace qg

// One day cell of the daily check-in calendar: "Day" and the entry's day, its award slots and
// the "claimed" overlay. Its toggle shows the cell the claim buttons would claim; the player
// never taps it.
class DailyRewardItem : public qg::Behaviour {
public:
    const char* TypeName() const override { return "DailyRewardItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // ---- Template fields ----
    qg::Ref<qg::Toggle> tog;
    qg::Ref<qg::Text> txtDay;
    // Award slots: each an image with a child text "TxtNum".
    std::vector<qg::Ref<qg::GameObject>> awardGos;
    qg::Ref<qg::GameObject> goMask;
    // Award pictures: coin, diamond, remove tool, shuffle tool, undo tool, extra slot.
    std::vector<std::string> icons;

    // Shows the entry: the overlay when its id is claimed, the day, and one slot per award
    // (as many as there are slots); slots beyond the awards keep their template state.
    void SetData(const Part1Item& entry);
    // The award's picture and "x<amount>"; type "dr" shows num to 2 decimals and keeps the
    // picture, a type that names no award hides the picture.
    void SetIcon(qg::GameObject* slot, const AwardsItem& award);
    // The picture index of an award word: coin 0, diamond 1, Remove 2, Refresh 3, undo 4,
    // addGrid 5 (the first whose letters the type holds); 100 for none.
    static int GetIndex(std::string_view type);
};
