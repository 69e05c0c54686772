/*
 * Runs a scrolling list of character rows together with two overlays, a strip of photo tiles and a
 * tips panel. The list calls OnItemChange, which passes each row its index, while the overlays are
 * opened by messages rather than direct calls. Start registers those messages and wires the
 * buttons before it initializes the list, because a cell being bound can already ask for the tips.
 * OnDestroy takes the message handlers out again.
 */
#include "screens/UISecretLover.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/UnlockCharacterManager.h"
#include "screens/InfiniteScroll.h"
#include "screens/UISecretLoverItemOut.h"
#include "screens/UISecretLoverShowItem.h"

#include <string>

using qg::Ref;

namespace {

// The popup's own button handlers ask this first and drop the click when it answers false.
bool Gate() { return ButtonHelper::Instance().OnButtonClick("btn_click", true); }

} // namespace

void UISecretLover::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnBack", BtnBack);
    v.Component("GoTips", GoTips);
    v.Component("BtnCloseTips", BtnCloseTips);
    v.Component("BtnNeverTips", BtnNeverTips);
    v.Component("GoShow", GoShow);
    v.ComponentList("_ShowItems", _ShowItems);
    v.Component("scroll", scroll);
}

void UISecretLover::Show() {
    PopupBase::Show();
    if (qg::Image* backdrop = bg.Get()) {
        // A fade still running would go on changing the same opacity, so it is stopped before the
        // new one starts.
        qg::DOKill(backdrop);
        qg::DOFade(backdrop, 1.0f, 0.6f);
    }
}

void UISecretLover::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("secretLover")}});

    GameConst::Messenger().RegisterEvent(EventName::EVENT_UNLOCK_LOVER_CHARACTER_SHOW_CLICK,
                                       {this, &UISecretLover::OnShowClick});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_LOVER_SHOW_TIPS, {this, &UISecretLover::OnShowTips});
    registered_ = true;
    ButtonHelper::Wire(BtnClose, this, &UISecretLover::OnBtnCloseClick);
    ButtonHelper::Wire(BtnBack, this, &UISecretLover::OnBtnBackClick);
    // The tips panel is itself a button, so tapping it dismisses the tips just as BtnCloseTips
    // does.
    ButtonHelper::Wire(GoTips, this, &UISecretLover::OnCloseTipsClick);
    ButtonHelper::Wire(BtnCloseTips, this, &UISecretLover::OnCloseTipsClick);
    ButtonHelper::Wire(BtnNeverTips, this, &UISecretLover::OnNeverTipsClick);

    // The strip's tiles point the player to the album (they play no sound and need no network).
    for (const auto& tile : _ShowItems) {
        qg::Button* b = tile ? tile->btn.Get() : nullptr;
        if (!b) continue;
        b->onClick.RemoveAllListeners();
        b->onClick.AddListener([] {
            GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                           ToolUtil::GetConfigLanStr("please check in game album"));
        });
    }

    // Without a configuration the list is initialized with zero rows; seven characters would give
    // three.
    if (const auto& config = GameConst::gameConfig()) _configInfo = config->LoverInfo;
    InfiniteScroll* list = scroll.Get();
    if (!list) {
        qg::Log::Warn("UISecretLover: the template has no list");
        return;
    }
    Ref<UISecretLover> self(this);
    // The listener has to be in place before Initialize, or rows bound during that call would stay
    // unfilled.
    list->onItemChanged.AddListener([self](qg::RectTransform* item, int index) {
        if (UISecretLover* popup = self.Get()) popup->OnItemChange(item, index);
    });
    // Two cells to a row: with an odd count the last character gets no cell.
    list->Initialize(static_cast<int>(_configInfo.size()) / 2);
}

void UISecretLover::OnDestroy() {
    if (!registered_) return;
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_UNLOCK_LOVER_CHARACTER_SHOW_CLICK,
                                         {this, &UISecretLover::OnShowClick});
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_LOVER_SHOW_TIPS, {this, &UISecretLover::OnShowTips});
    registered_ = false;
}

void UISecretLover::OnItemChange(qg::RectTransform* item, int index) {
    if (!item) return;
    if (auto* row = item->gameObject()->GetComponent<UISecretLoverItemOut>()) row->SetData(index);
}

void UISecretLover::OnShowClick(std::uint32_t, const std::any& data) {
    const int* level = std::any_cast<int>(&data);
    if (!level) return;
    const std::vector<int> ids = UnlockCharacterManager::Instance()->GetLevelExtraUnlockCharacters(*level);
    // Ids fill the tiles in order. With 3 ids and 9 tiles, the first three show and the other six
    // are switched off; ids beyond the last tile are not displayed.
    for (std::size_t i = 0; i < _ShowItems.size(); ++i) {
        UISecretLoverShowItem* tile = _ShowItems[i].Get();
        if (!tile) continue;
        const bool shown = i < ids.size();
        tile->gameObject()->SetActive(shown);
        if (shown) tile->SetData(ids[i]);
    }
    if (qg::RectTransform* strip = GoShow.Get()) {
        qg::DOKill(strip);
        strip->gameObject()->SetActive(true);
        // Each opening starts from the right edge position, 2700 by default, and travels to 0,
        // even if the strip was already in view or on its way out.
        strip->SetAnchoredPosition({_showRightPosX, 0});
        qg::DOAnchorPosX(strip, 0, _showMoveTime).SetEase(qg::Ease::Linear);
    }
}

void UISecretLover::OnBtnBackClick() {
    if (!Gate()) return;
    qg::RectTransform* strip = GoShow.Get();
    if (!strip) return;
    qg::DOKill(strip);
    // Sliding out begins at x 0 even when the slide in was cut short. The strip is only moved
    // aside, not deactivated; OnShowClick resets its position anyway.
    strip->SetAnchoredPosition({0, strip->anchoredPosition().y});
    qg::DOAnchorPosX(strip, _showRightPosX, _showMoveTime).SetEase(qg::Ease::Linear);
}

void UISecretLover::OnShowTips(std::uint32_t, const std::any&) {
    // An absent setting reads as 0, so the tips appear until OnNeverTipsClick has stored a
    // positive number.
    if (qg::SettingsStore::Main().GetInt(LoverNeverShowTips, 0) > 0) return;
    qg::Button* tips = GoTips.Get();
    if (!tips) return;
    qg::Transform* t = tips->gameObject()->transform();
    // Stops a closing shrink still in progress; left running, it would end by hiding the panel
    // just reopened.
    qg::DOKill(t);
    // Scaled to nothing before activation, so the panel does not flash at full size before it
    // grows.
    t->SetLocalScale({0, 0, 1});
    tips->gameObject()->SetActive(true);
    qg::DOScale(t, 1.0f, 0.1f);
}

void UISecretLover::CloseTips() {
    qg::Button* tips = GoTips.Get();
    if (!tips) return;
    // The completion runs after the tween, when the panel may already be gone, so it holds a Ref
    // instead of a raw pointer.
    Ref<qg::GameObject> panel(tips->gameObject());
    qg::Transform* t = tips->gameObject()->transform();
    qg::DOKill(t);
    qg::DOScale(t, 0.0f, 0.1f).OnComplete([panel] {
        if (qg::GameObject* p = panel.Get()) p->SetActive(false);
    });
}

void UISecretLover::OnCloseTipsClick() {
    if (!Gate()) return;
    CloseTips();
}

void UISecretLover::OnNeverTipsClick() {
    if (!Gate()) return;
    qg::SettingsStore& store = qg::SettingsStore::Main();
    // Any value above 0 would silence the tips, as OnShowTips tests only the sign.
    store.SetInt(LoverNeverShowTips, 100);
    store.Save();
    CloseTips();
}

void UISecretLover::OnBtnCloseClick() {
    if (!Gate()) return;
    Close(UIConst::UISecretLover, 0);
}
