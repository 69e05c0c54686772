#pragma once
#include "platform/core/Task.h"
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"
#include "screens/UIOurShowItemData.h"

#include <any>
#include <cstdint>
#include <optional>
#include <string>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class RawImage;
class Transform;
} // namespace qg

// One photo slot of the story mode's slot view. An empty slot shows a mask and an unlock
// button: a watched rewarded ad fills it with the last photo of the level's photo set fetched
// anew with one photo more than the album holds, recorded in the album at the slot's position.
// A filled slot shows its small picture and a save button: a watched rewarded ad hands the
// photo to the detail view's save. A tap on the cell opens the detail view with its photo.
//
// The replies of the ad facade carry only the slot index, which every level's list repeats:
// a cell that the list dropped (inactive) answers none. A fill keeps going when the cell goes:
// the photo is still recorded, only the cell's own look is left alone. A fill that brings no
// photo leaves the album as it was and the cell empty. The three buttons take no click sound
// and no network check. Main loop only.
class UIOurShowItem : public SimpleItem {
public:
    const char* TypeName() const override { return "UIOurShowItem"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::RawImage> img;
    qg::Ref<qg::Transform> video;
    qg::Ref<qg::GameObject> loading;
    qg::Ref<qg::Image> mask;
    std::string waitingImgA, waitingImgB;  // the mask's sprites (B in the GameId 100 variant)
    qg::Ref<qg::GameObject> unlockLoading;
    qg::Ref<qg::Button> btnUnlock, btnDown, btn;

    // Binds a UIOurShowItemData (anything else is ignored with a warning).
    void SetData(const std::any& data) override;

    void OnUnlockByAd(std::uint32_t messageId, const std::any& data);
    void OnDownByAd(std::uint32_t messageId, const std::any& data);

    int CurId() const { return _curId; }
    int ItemLevel() const { return _itemLevel; }
    bool IsFilling() const { return filling_; }

    // The data step of a fill: asks for the level's set with one photo more than its album
    // holds and records the set's last photo at `slot`. The photo id, or none when no photo
    // came (the album is then unchanged). Errors of the load are logged and give none.
    static qg::Task<std::optional<int>> FillSlot(int level, int slot);

private:
    // Whether this cell belongs to the list on show (a dropped cell is inactive).
    bool IsOnShow() const;
    // The ad reply's reward as a slot index, when it is one and the reply is not "Failed".
    static std::optional<int> WatchedFor(const std::any& data);
    qg::Task<void> WaitDownSuss();
    void ShowEmpty();
    void ShowFilled(bool revealMask);
    void ShowPicture();

    UIOurShowItemData _itemData;
    int _itemLevel = 0;
    int _curId = -1;
    bool filling_ = false;
    bool registered_ = false;
};
