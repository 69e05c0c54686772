/*
 * Runs a popup that shows a pack of photos in a scroll list and lets the player save the whole
 * pack at once. Start wires the buttons and launches GenerateRect, which waits for the pack from
 * WallPackDataManager, keeps it in _photoItems and then builds the cells from ShowItem. The save
 * button works on that same _photoItems, so it depends on packArrived_ being set first. Listeners
 * and the fetch reach the popup through a Ref, since either may run after it has closed.
 */
#include "screens/UIWallPack.h"

#include "ads/IOSManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "screens/WallPackDataManager.h"

#include <algorithm>
#include <string>
#include <utility>

using qg::Ref;

void UIWallPack::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnVip", BtnVip);
    v.Component("TxtTips", TxtTips);
    v.Component("ItemRect", ItemRect);
    v.Object("ShowItem", ShowItem);
}

void UIWallPack::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("pack")}});
    configInfo = WallPackDataManager::Config();
    Ref<UIWallPack> self(this);
    if (BtnClose)
        BtnClose->onClick.AddListener([self] {
            if (UIWallPack* popup = self.Get()) popup->OnBtnCloseClick();
        });
    if (BtnVip) {
        BtnVip->onClick.AddListener([self] {
            if (UIWallPack* popup = self.Get()) popup->OnBtnVipClick();
        });
        // Checked once, on opening: with no saves left the button is hidden, so OnBtnVipClick does
        // not check the allowance itself.
        BtnVip->gameObject()->SetActive(WallPackDataManager::Instance().GetVipTimes() > 0);
    }
    if (TxtTips) TxtTips->SetText(ToolUtil::GetConfigLanStr(configInfo.UITips));
    if (ShowItem) ShowItem->SetActive(false);
    GenerateRect().Forget();
}

qg::Task<void> UIWallPack::GenerateRect() {
    // After the wait below, this may point to a destroyed popup, so the coroutine goes on through
    // self.Get() and touches no member directly.
    Ref<UIWallPack> self(this);
    if (qg::RectTransform* content = ItemRect ? ItemRect->content() : nullptr)
        for (int i = content->childCount(); i-- > 0;) qg::GameObject::Destroy(content->GetChild(i)->gameObject());
    const int n = configInfo.amt;
    auto fetch = WallPackDataManager::Instance().GetShowList();
    std::vector<PhotoItem> photos = co_await fetch;
    UIWallPack* popup = self.Get();
    if (!popup) co_return;  // closed meanwhile: the late pack is dropped
    popup->_photoItems = std::move(photos);
    // Set before the list is checked, so the pack can be saved even when there is no list or
    // template to show it in.
    popup->packArrived_ = true;
    qg::RectTransform* content = popup->ItemRect ? popup->ItemRect->content() : nullptr;
    if (!content || !popup->ShowItem) co_return;
    // Limits the cells, not the save: with amt 6 and 9 photos fetched, 6 cells appear but all 9 go
    // to the save. With 4 photos there are 4 cells; an amt of 0 or less gives none.
    const int shown = std::min<int>(n, static_cast<int>(popup->_photoItems.size()));
    for (int i = 0; i < shown; ++i) {
        qg::GameObject* cell = qg::Templates::Instantiate(popup->ShowItem.Get(), content);
        cell->SetName("ShowItem" + std::to_string(i));
        cell->SetActive(true);
        qg::Transform* img = cell->transform()->Find("Img/ImgShow");
        qg::Transform* video = cell->transform()->Find("Img/video");
        qg::Transform* loading = cell->transform()->Find("loading");
        ToolUtilMedia::ShowPhotoUI(img ? img->gameObject()->GetComponent<qg::RawImage>() : nullptr, video,
                                   loading ? loading->gameObject() : nullptr, popup->_photoItems[static_cast<std::size_t>(i)],
                                   "s", false)
            .Forget();
    }
}

void UIWallPack::OnBtnVipClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // Nothing to save yet (or nothing at all): the tap spends no save.
    if (!packArrived_ || _photoItems.empty()) return;
    WallPackDataManager::Instance().AddVipsDownTimes();
    DownAllPics();
    // Hidden even if saves are left, so that the same pack is not counted twice.
    if (BtnVip) BtnVip->gameObject()->SetActive(false);
}

void UIWallPack::DownAllPics() {
    WallPackDataManager::Instance().SaveToGallery(_photoItems);
    GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Saved to the game album"));
}

void UIWallPack::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Close(UIConst::UIWallPackPopup, 0);
}
