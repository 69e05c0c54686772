#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <any>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class Toggle;
} // namespace qg

// The popup "UISelectPhotos": four photos from the per-tag pools to pick as the photo of the
// level about to be played; confirming stores the choice and opens the in-game loading page.
// The third choice costs an ad of the kind the configuration names; the others are free.
class UISelectPhotos : public PopupBase {
public:
    // The pause between a watched ad and the start of the level.
    static constexpr float kAfterAdSeconds = 0.2f;

    const char* TypeName() const override { return "UISelectPhotos"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose, BtnConfirm;
    qg::Ref<qg::Toggle> Tog1, Tog2, Tog3, Tog4;

    int _selectedIndex = 0;
    std::vector<PicItemsInfo> configInfo;
    PicturesInfo configPicturesInfo;
    std::map<int, PhotoItem> _photoItems;

    void OnTogClick(int index) { _selectedIndex = index; }
    void OnBtnConfirmClick();
    void OnBtnCloseClick();
    void OnSelectedByAd(std::uint32_t type, const std::any& data);

    // The lookup has ended (with or without photos).
    bool LookupDone() const { return lookupDone_; }

private:
    std::array<qg::Toggle*, 4> Toggles() const;
    qg::Task<void> LookupPhotos();
    void ShowPhotos();
    // Starts the level with the selected choice once the lookup has ended.
    void GoOn();
    void StartLevel();

    bool registered_ = false;
    bool lookupDone_ = false;
    bool waitingForLookup_ = false;
    bool closing_ = false;
};
