#pragma once
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"
#include "progression/ExtraLevelUIItem.h"

#include <any>
#include <cstdint>
#include <memory>

namespace qg {
class Button;
class FieldVisitor;
class Text;
class Toggle;
} // namespace qg
class SimpleList;

// The popup "UIExtraLevel", the entrance to the extra levels: the locked cards (all-cards tab,
// on show when it opens) and the saved cards (unlocked tab), one cell per card; a card played
// from a cell starts its board level through the in-game loading page.
//
// While the locked-card list is empty the popup has it built (ExtraLevelManager::
// InitAllLockItem) and shows it on the all-cards tab once it is in, when the popup is still
// open and on that tab. Main loop only.
class UIExtraLevel : public PopupBase {
public:
    const char* TypeName() const override { return "UIExtraLevel"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Toggle> TogAll, TogUnlock;
    qg::Ref<qg::Text> TxtAllLabel, TxtUnlockLabel;
    qg::Ref<SimpleList> ShowRect;

    // Fills the list anew: the locked cards when isAll, else the saved cards.
    void OnChangeShow(bool isAll);
    // Plays the card: its game type, selection and photo, then the loading page.
    void OpenUnlockGame(const std::shared_ptr<ExtraLevelUIItem>& card);
    void OnBtnCloseClick();
    bool IsClosing() const { return closing_; }
    bool ShowsAll() const { return showsAll_; }

private:
    void OnUnlockSuss(std::uint32_t type, const std::any& data);

    bool registered_ = false;
    bool closing_ = false;
    bool showsAll_ = true;
};
