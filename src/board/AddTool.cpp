/*
 * Runs the popup that grants one board tool for coins or for a watched ad. Start looks up the
 * offer and fills in the texts. The coin button pays and grants at once, while the ad button only
 * requests an ad, whose result comes back later as an event. Both ways end in AddToolNum, and
 * closing_ makes sure that one popup grants at most once.
 */
#include "board/AddTool.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/ToolUtil.h"
#include "board/GameToolManager.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

#include <string>

using qg::Ref;

namespace {
constexpr const char* kPopupName = "AddTool";
}

void AddTool::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("TxtTitle", TxtTitle);
    v.Component("TxtTips", TxtTips);
    v.Component("TxtCoins", TxtCoins);
    v.Component("BtnCoin", BtnCoin);
    v.Component("BtnAd", BtnAd);
}

void AddTool::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_ADD_TOOL_BY_AD, {this, &AddTool::OnAddToolByAd});
    // Remembered so that OnDestroy unregisters only what Start registered.
    registered_ = true;

    ButtonHelper::Wire(BtnClose, this, &AddTool::OnBtnCloseClick);
    ButtonHelper::Wire(BtnCoin, this, &AddTool::OnBtnCoinClick);
    ButtonHelper::Wire(BtnAd, this, &AddTool::OnBtnAdClick);

    // Must come before the texts below, which read configInfo.
    GetConfigInfo();
    if (TxtTitle) TxtTitle->SetText(ToolUtil::GetConfigLanStr(configInfo.title));
    if (TxtTips) TxtTips->SetText(ToolUtil::GetConfigLanStr(configInfo.tips));
    if (TxtCoins) TxtCoins->SetText(std::to_string(configInfo.coins));
    // Shows the picture named after the tool, such as "img_undo"; the other pictures are left as
    // they are.
    if (qg::GameObject* panel = content.Get())
        if (qg::GameObject* img = panel->Find("img_" + configInfo.type)) img->SetActive(true);
}

void AddTool::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_ADD_TOOL_BY_AD, {this, &AddTool::OnAddToolByAd});
    registered_ = false;
}

void AddTool::GetConfigInfo() {
    // Without a configuration configInfo keeps its empty state.
    if (!GameConst::gameConfig()) return;
    for (const auto& item : GameConst::gameConfig()->AddToolInfo)
        if (item.type == GameToolManager::addToolType()) configInfo = item;
}

void AddTool::AddToolNum() {
    if (closing_) return;
    auto& tools = GameToolManager::Instance();
    // A type that matches none of the three adds nothing, yet the popup still closes.
    if (configInfo.type == "remove") tools.AddGameRemove(1);
    else if (configInfo.type == "refresh") tools.AddGameRefresh(1);
    else if (configInfo.type == "undo") tools.AddGameUndo(1);
    ClosePopup();
}

void AddTool::ClosePopup() {
    if (closing_) return;
    // Set before Close, so that a press or an ad result arriving during closing is ignored.
    closing_ = true;
    Close(kPopupName, 0);
}

void AddTool::OnAddToolByAd(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for data of another type instead of throwing.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    // Any result other than "Failed" earns the tool.
    if (!info || info->result == "Failed") return;
    AddToolNum();
}

void AddTool::OnBtnCoinClick() {
    // The click helper is asked first, so it runs even when the popup is already closing.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    auto& data = GameDataManager::Instance();
    if (data.GetCoins() < static_cast<float>(configInfo.coins)) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("not_enough_coin_tips"));
        return;
    }
    // Reached only with closing_ unset, so AddToolNum cannot refuse the tool after the coins are
    // taken.
    data.AddCoins(-static_cast<double>(configInfo.coins), true);
    AddToolNum();
}

void AddTool::OnBtnAdClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    // Nothing is granted here; OnAddToolByAd does that when the event arrives.
    ShowAdManager::Instance().CheckShowAd(configInfo.adType, EventName::EVENT_GAME_ADD_TOOL_BY_AD, std::string("ad"));
}

void AddTool::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePopup();
}
