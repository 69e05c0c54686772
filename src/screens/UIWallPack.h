#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "content/PhotoItem.h"
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class ScrollRect;
class Text;
} // namespace qg

// The popup "UIWallPack": a pack of photos drawn from the per-tag pools, shown as cells, with a
// save-all button that adds the whole pack to the player's collection (WallPackDataManager).
// The save-all button is offered while pack saves are left; a tap before the pack has arrived,
// or on an empty pack, does nothing (no save is counted and no toast shown). A pack that arrives
// after the popup has closed is dropped. Main loop only.
class UIWallPack : public PopupBase {
public:
    const char* TypeName() const override { return "UIWallPack"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Button> BtnVip;  // save all
    qg::Ref<qg::Text> TxtTips;
    qg::Ref<qg::ScrollRect> ItemRect;
    // The cell template: children "Img/ImgShow" (raw image), "Img/video" and "loading".
    qg::Ref<qg::GameObject> ShowItem;

    WallpackInfo configInfo;
    // The pack as fetched; empty until it has arrived.
    std::vector<PhotoItem> _photoItems;
    bool PackArrived() const { return packArrived_; }

    // Fills the cells (at most configInfo.amt) once the pack has arrived.
    qg::Task<void> GenerateRect();
    void DownAllPics();
    void OnBtnVipClick();
    void OnBtnCloseClick();

private:
    bool packArrived_ = false;
};
