/*
 * Runs a settings popup whose two switches write the sound manager's volumes and whose buttons
 * close it, open a privacy address or leave for the lobby. Start copies the current volumes into
 * the knobs and toggles before it binds any handler. The lobby button and an ad result message
 * both end in ClosePage. That path and the close button share isClose, so whichever starts first
 * is the one that closes the popup.
 */
#include "screens/UISettings.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/SoundManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/TweenShortcuts.h"

#include <string>

using qg::Ref;

namespace {

constexpr float kKnobFade = 0.1f;
constexpr float kKnobSlide = 0.2f;
constexpr float kCloseDelay = 0.4f;

// Sets the resting look at once, without a tween; one knob of a switch is active and the other is
// not, and a knob missing from the template is skipped.
void ShowKnobs(qg::Image* on, qg::Image* off, bool isOn) {
    if (on) on->gameObject()->SetActive(isOn);
    if (off) off->gameObject()->SetActive(!isOn);
}

} // namespace

void UISettings::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("TogMusic", TogMusic);
    v.Component("TogSound", TogSound);
    v.Component("ImgMOn", ImgMOn);
    v.Component("ImgMOff", ImgMOff);
    v.Component("ImgSOn", ImgSOn);
    v.Component("ImgSOff", ImgSOff);
    v.Component("BtnPrivacy", BtnPrivacy);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnBackLobby", BtnBackLobby);
}

void UISettings::Start() {
    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string("setting")}});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_BACK_LOBBY_BY_AD, {this, &UISettings::OnBackLobbyByAd});
    registered_ = true;

    SoundManager* sound = SoundManager::Instance();
    // Anything above zero counts as on: a volume of 0.3 shows the switch as on, and opening the
    // popup leaves it at 0.3.
    const bool musicOn = sound->music_value() > 0;
    const bool soundOn = sound->sound_value() > 0;
    ShowKnobs(ImgMOn.Get(), ImgMOff.Get(), musicOn);
    ShowKnobs(ImgSOn.Get(), ImgSOff.Get(), soundOn);
    // Set before the handlers are bound: opening the popup writes no volume.
    if (TogMusic) TogMusic->SetIsOnWithoutNotify(musicOn);
    if (TogSound) TogSound->SetIsOnWithoutNotify(soundOn);

    Ref<UISettings> self(this);
    if (TogMusic)
        TogMusic->onValueChanged.AddListener([self](bool isOn) {
            if (UISettings* popup = self.Get()) popup->OnTogMusicChanged(isOn);
        });
    if (TogSound)
        TogSound->onValueChanged.AddListener([self](bool isOn) {
            if (UISettings* popup = self.Get()) popup->OnTogSoundChanged(isOn);
        });
    ButtonHelper::Wire(BtnClose, this, &UISettings::OnBtnCloseClick);
    ButtonHelper::Wire(BtnPrivacy, this, &UISettings::OnBtnPrivacyClick);
    ButtonHelper::Wire(BtnBackLobby, this, &UISettings::OnBtnBackLobbyClick);

    if (BtnBackLobby) {
        // The first child of the page layout is taken as the page on show; with no layout or no
        // page the button stays hidden.
        bool overBoard = false;
        if (qg::RectTransform* pages = GameLayout::PageLayout().Get(); pages && pages->childCount() > 0)
            overBoard = pages->GetChild(0)->gameObject()->name() == BoardPageInstance;
        BtnBackLobby->gameObject()->SetActive(overBoard);
    }
}

void UISettings::OnDestroy() {
    // Only Start sets registered_, so a popup destroyed before it started does not unregister a
    // handler it never added.
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_BACK_LOBBY_BY_AD, {this, &UISettings::OnBackLobbyByAd});
    registered_ = false;
}

void UISettings::OnTogMusicChanged(bool isOn) {
    if (isOn) SetToggleState(ImgMOff.Get(), ImgMOn.Get(), true);
    else SetToggleState(ImgMOn.Get(), ImgMOff.Get(), false);
    SoundManager::Instance()->SetGameMusicValue(isOn ? 1.0f : 0.0f);
}

void UISettings::OnTogSoundChanged(bool isOn) {
    if (isOn) SetToggleState(ImgSOff.Get(), ImgSOn.Get(), true);
    else SetToggleState(ImgSOn.Get(), ImgSOff.Get(), false);
    SoundManager::Instance()->SetSoundValue(isOn ? 1.0f : 0.0f);
}

void UISettings::SetToggleState(qg::Image* imgOld, qg::Image* imgNew, bool isOn) {
    // A quick second change must not leave the previous change's fade-in running on what is
    // now the old knob: both knobs would end up showing.
    for (qg::Image* img : {imgOld, imgNew}) {
        if (!img) continue;
        // The fades below start on the image and the slides on its transform, so each target needs
        // its own kill.
        qg::DOKill(img);
        qg::DOKill(img->transform());
    }
    if (imgOld) {
        // The old knob stays active but transparent; the next change brings it back from alpha 0
        // and x 0.
        qg::DOLocalMoveX(imgOld->transform(), 0, kKnobFade);
        qg::DOFade(imgOld, 0, kKnobFade);
    }
    if (!imgNew) return;
    imgNew->SetAlpha(0);
    imgNew->gameObject()->SetActive(true);
    qg::Transform* t = imgNew->transform();
    t->SetLocalPosition({0, t->localPosition().y, 0});
    // The fade-in waits 0.1 s, just as long as the old knob takes to fade out, while the slide
    // starts at once. Both end at 0.2 s, with the knob at x 70 for on or -70 for off.
    qg::DOFade(imgNew, 1, kKnobFade).SetDelay(kKnobFade);
    qg::DOLocalMoveX(t, isOn ? KnobOffset : -KnobOffset, kKnobSlide);
}

void UISettings::OnBtnPrivacyClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    const std::string url = GameConst::gameConfig() ? GameConst::gameConfig()->PrivacyUrl : std::string();
    // Only an http(s) address is handed to the browser; anything else is refused and logged.
    ToolUtil::Instance().OpenUrl(url);
}

void UISettings::OnBtnBackLobbyClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePage();
}

void UISettings::ClosePage() {
    // Once the popup is closing it does not also leave the board: it closes once.
    if (isClose) return;
    // Raised before the message goes out, so a handler that leads back here finds the popup
    // already closing.
    isClose = true;
    GameConst::Messenger().SendEvent(EventName::EVENT_SETTING_BACK_LOBBY);
    GameLevelInfoManager::IsInGame() = false;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
    else qg::Log::Error("settings: no page manager to leave for the lobby");
    Close(UIConst::SettingPopup, 0);
}

void UISettings::OnBackLobbyByAd(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for a payload of another type, so such a message is
    // ignored instead of throwing.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    ClosePage();
}

void UISettings::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || isClose) return;
    if (BtnClose)
        if (qg::GameObject* image = BtnClose->gameObject()->Find("Image"))
            ToolUtil::Instance().SetBtnClickAni(image->GetComponent<qg::Image>());
    // The close itself runs later in a coroutine, so the flag goes up now: a second tap or an ad
    // result arriving in between is ignored.
    isClose = true;
    StartCoroutine(WaitClose(UIConst::SettingPopup, kCloseDelay, 0));
}
