#pragma once
#include "app/GameConfig.h"
#include "app/PopupBase.h"
#include "platform/scene/Ref.h"

#include <any>
#include <cstdint>

namespace qg {
class Button;
class FieldVisitor;
class Text;
} // namespace qg

// The popup "AddTool": sells one more board tool (GameToolManager::addToolType()) for coins or
// for a rewarded ad, using the configured offer of that tool.
class AddTool : public PopupBase {
public:
    const char* TypeName() const override { return "AddTool"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;
    void OnDestroy() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnClose;
    qg::Ref<qg::Text> TxtTitle, TxtTips, TxtCoins;
    qg::Ref<qg::Button> BtnCoin, BtnAd;

    // The offer shown; empty until looked up.
    AddToolInfoItem configInfo;

    // The last AddToolInfo entry whose type equals GameToolManager::addToolType().
    void GetConfigInfo();
    // One more of configInfo's tool, then the popup closes.
    void AddToolNum();

    void OnBtnCoinClick();
    void OnBtnAdClick();
    void OnBtnCloseClick();

private:
    void OnAddToolByAd(std::uint32_t type, const std::any& data);
    void ClosePopup();

    bool registered_ = false;
    bool closing_ = false;  // set once the popup starts closing: later presses do nothing
};
