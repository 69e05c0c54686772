#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class RectTransform;
} // namespace qg

class InfiniteScroll;
class UISecretLoverShowItem;

// The popup "UISecretLover", the characters mode: one cell per configured character
// (LoverInfo), two to a row on a recycling list; a strip that slides in with the photos of a
// tapped level; and a tips panel shown while a cell loads photos, unless the player chose never
// to see it again.
class UISecretLover : public PopupBase {
public:
    static constexpr std::string_view LoverNeverShowTips = "LoverNeverShowTips";

    const char* TypeName() const override { return "UISecretLover"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;
    // The backdrop fades in to full opacity.
    void Show() override;

    // The recycling list's binding of row view `item` to row `index`.
    void OnItemChange(qg::RectTransform* item, int index);
    // EVENT_UNLOCK_LOVER_CHARACTER_SHOW_CLICK: the strip with the level's photos slides in.
    void OnShowClick(std::uint32_t messageId, const std::any& data);
    // EVENT_LOVER_SHOW_TIPS.
    void OnShowTips(std::uint32_t messageId, const std::any& data);
    void OnBtnCloseClick();
    void OnBtnBackClick();
    void OnCloseTipsClick();
    void OnNeverTipsClick();

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Button> BtnBack;
    qg::Ref<qg::Button> GoTips;
    qg::Ref<qg::Button> BtnCloseTips;
    qg::Ref<qg::Button> BtnNeverTips;
    qg::Ref<qg::RectTransform> GoShow;
    std::vector<qg::Ref<UISecretLoverShowItem>> _ShowItems;
    qg::Ref<InfiniteScroll> scroll;

    float _showRightPosX = 2700;
    float _showMoveTime = 0.5f;
    std::vector<LoverInfoItem> _configInfo;

private:
    void CloseTips();
    bool registered_ = false;
};
