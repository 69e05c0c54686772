#pragma once
#include "app/GameConfig.h"
#include "platform/scene/Ref.h"
#include "screens/SimpleItem.h"

#include <any>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
class Text;
} // namespace qg

// One tier of the season pass: its level, its free and second-track rewards with their claim
// buttons, and the marks of what is claimed or still locked. Main loop only.
class SupremePassItem : public SimpleItem {
public:
    const char* TypeName() const override { return "SupremePassItem"; }
    void Reflect(qg::FieldVisitor& v) override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnFree, BtnSup;
    qg::Ref<qg::Image> imgFree, imgSup;
    qg::Ref<qg::Text> txtFreeNum, txtSupNum, TxtLevel;
    qg::Ref<qg::GameObject> MaskFree, ImgLockFree, MaskSup, GoImgPro;
    // Award pictures: coin, diamond, remove, shuffle, undo, extra slot.
    std::vector<std::string> icons;

    SupremeAwardsItem _itemInfo;

    void SetData(const std::any& data) override;
    // The first of coin 0, diamond 1, Remove 2, Refresh 3, undo 4, addGrid 5 whose letters the
    // type holds; 100 for none.
    static int GetIndex(const std::string& type);
    bool IsFreeLock() const;
    void GetReward(const std::string& type, float num, bool isFree);
    void OnBtnFreeClick();
    void OnBtnSupClick();
    // "x" and the amount in its shortest form ("x50", "x2.5").
    static std::string AmountText(float num);
};
