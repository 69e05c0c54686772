/*
 * Lets the player pick one of four photos and then starts the level. Start launches an
 * asynchronous lookup that fills _photoItems and draws the slots, while the toggles only record
 * _selectedIndex. Confirming reaches GoOn directly or after an ad; GoOn starts the level if the
 * lookup has ended, and otherwise leaves waitingForLookup_ set for the lookup to act on.
 * StartLevel and the close button share closing_, so the first of them wins.
 */
#include "board/UISelectPhotos.h"

#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Toggle.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

using qg::Ref;

void UISelectPhotos::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnConfirm", BtnConfirm);
    v.Component("Tog1", Tog1);
    v.Component("Tog2", Tog2);
    v.Component("Tog3", Tog3);
    v.Component("Tog4", Tog4);
}

// The position in this array is the slot number used by _selectedIndex and _photoItems. A missing
// toggle stays in it as null, so the later slots do not shift.
std::array<qg::Toggle*, 4> UISelectPhotos::Toggles() const { return {Tog1.Get(), Tog2.Get(), Tog3.Get(), Tog4.Get()}; }

void UISelectPhotos::Start() {
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_SELECT_PHOTOS_AD, {this, &UISelectPhotos::OnSelectedByAd});
    registered_ = true;
    Ref<UISelectPhotos> self(this);
    if (qg::Button* close = BtnClose.Get())
        close->onClick.AddListener([self] {
            if (UISelectPhotos* popup = self.Get()) popup->OnBtnCloseClick();
        });
    if (qg::Button* confirm = BtnConfirm.Get())
        confirm->onClick.AddListener([self] {
            if (UISelectPhotos* popup = self.Get()) popup->OnBtnConfirmClick();
        });

    if (GameConst::gameConfig()) configPicturesInfo = GameConst::gameConfig()->PicturesInfo;
    const int level = GameDataManager::Instance().GetGameLevel();
    const std::vector<int>& special = configPicturesInfo.switchn2s;
    // A level listed in switchn2s takes picSpe, any other picNomal: with {5, 9} in the list, level
    // 9 gets picSpe and level 6 picNomal.
    configInfo = std::find(special.begin(), special.end(), level) != special.end() ? configPicturesInfo.picSpe
                                                                                   : configPicturesInfo.picNomal;

    // The lookup writes to members after its awaits, so it is tied to the popup's lifetime; Start
    // goes on without waiting for it.
    LookupPhotos().TieTo(Lifetime()).Forget();

    const std::array<qg::Toggle*, 4> toggles = Toggles();
    for (int i = 0; i < 4; ++i) {
        qg::Toggle* toggle = toggles[static_cast<std::size_t>(i)];
        if (!toggle) continue;
        toggle->onValueChanged.RemoveAllListeners();
        toggle->onValueChanged.AddListener([self, i](bool on) {
            // Only a switch to on moves the choice; otherwise the toggle being switched off could
            // overwrite the index just picked.
            if (UISelectPhotos* popup = self.Get(); popup && on) popup->_selectedIndex = i;
        });
    }
    if (qg::Toggle* fourth = Tog4.Get())
        if (qg::GameObject* lock = fourth->gameObject()->Find("lock")) lock->SetActive(false);
    // Comes after the listeners are added so that a change raised here is recorded. _selectedIndex
    // starts at 0 and so agrees with the first toggle anyway.
    if (qg::Toggle* first = Tog1.Get()) first->SetIsOn(true);
}

void UISelectPhotos::OnDestroy() {
    if (registered_)
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_SELECT_PHOTOS_AD, {this, &UISelectPhotos::OnSelectedByAd});
    registered_ = false;
}

// Asks for each tag once, with the number of slots that share it, then deals the photos out slot
// by slot. For the tags A, B, A, C it requests two of A, one of B and one of C; slots 0 and 2 then
// take the first and second photo of type A.
qg::Task<void> UISelectPhotos::LookupPhotos() {
    std::vector<PicItemsInfo> entries;
    std::vector<std::pair<std::string, int>> tags;  // in the order of first appearance, with their counts
    // Orders count from 1 and slots from 0, so entries[0] holds order 1.
    for (int order = 1; order <= 4; ++order) {
        PicItemsInfo entry = GameLevelManager::Instance().GetCurPicItemsInfo(order);
        auto known = std::find_if(tags.begin(), tags.end(), [&](const auto& tag) { return tag.first == entry.Tagd; });
        if (known == tags.end()) tags.emplace_back(entry.Tagd, 1);
        else ++known->second;
        entries.push_back(std::move(entry));
    }
    std::vector<PhotoItem> candidates;
    for (const auto& [tag, count] : tags) {
        // The try block sits inside the loop, so a failing tag empties only its own slots and the
        // remaining tags are still requested.
        try {
            std::vector<PhotoItem> photos = co_await NetworkLocalCacheManager::GetPhotoItemsAsync(tag, count);
            candidates.insert(candidates.end(), photos.begin(), photos.end());
        } catch (const std::exception& e) {
            qg::Log::Warn(std::string("UISelectPhotos: no photos of tag ") + tag + ": " + e.what());
        }
    }
    for (int i = 0; i < 4; ++i) {
        const std::string& tag = entries[static_cast<std::size_t>(i)].Tagd;
        auto match = std::find_if(candidates.begin(), candidates.end(), [&](const PhotoItem& p) { return p.type == tag; });
        // A slot without a match gets no key in _photoItems; ShowPhotos and StartLevel both read
        // the absent key as "no photo".
        if (match == candidates.end()) continue;
        _photoItems[i] = *match;
        // Removing the used photo makes the next slot with the same tag take another one. The copy
        // above must come first, as erase invalidates the iterator.
        candidates.erase(match);
    }
    lookupDone_ = true;
    ShowPhotos();
    // A confirm made during the lookup is carried out here. If the popup was closed in the
    // meantime, StartLevel returns on closing_.
    if (waitingForLookup_) {
        waitingForLookup_ = false;
        StartLevel();
    }
}

void UISelectPhotos::ShowPhotos() {
    const std::array<qg::Toggle*, 4> toggles = Toggles();
    for (int i = 0; i < 4; ++i) {
        qg::Toggle* toggle = toggles[static_cast<std::size_t>(i)];
        if (!toggle) continue;
        qg::GameObject* root = toggle->gameObject();
        qg::GameObject* picture = root->Find("Img/Background");
        qg::GameObject* video = root->Find("Img/video");
        auto found = _photoItems.find(i);
        std::optional<PhotoItem> photo;
        if (found != _photoItems.end()) photo = found->second;
        ToolUtilMedia::ShowPhotoUI(picture ? picture->GetComponent<qg::RawImage>() : nullptr,
                                   video ? video->transform() : nullptr, root->Find("loading"), photo, "s", false)
            .Forget();
    }
}

void UISelectPhotos::OnBtnConfirmClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_ || waitingForLookup_) return;
    // Index 2 is the third toggle. The ad type comes from the first entry whose chooseway is "ad",
    // wherever it stands in the list; with no such entry the choice goes on without an ad.
    if (_selectedIndex == 2) {
        auto entry = std::find_if(configInfo.begin(), configInfo.end(), [](const PicItemsInfo& e) { return e.chooseway == "ad"; });
        if (entry != configInfo.end()) {
            ShowAdManager::Instance().CheckShowAd(entry->adType, EventName::EVENT_GAME_SELECT_PHOTOS_AD, 0);
            return;
        }
    }
    GoOn();
}

void UISelectPhotos::OnSelectedByAd(std::uint32_t, const std::any& data) {
    if (closing_) return;
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    Ref<UISelectPhotos> self(this);
    // The Ref is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, whereas captures live in the temporary lambda, which is gone before the wait ends.
    StartCoroutine([](Ref<UISelectPhotos> popup) -> qg::Routine {
        co_await qg::WaitSeconds{kAfterAdSeconds};
        if (UISelectPhotos* p = popup.Get()) p->GoOn();
    }(self));
}

void UISelectPhotos::GoOn() {
    // A confirm before the photos are known waits for them: the choice then has its photo, or
    // none when its tag had nothing.
    if (!lookupDone_) {
        waitingForLookup_ = true;
        return;
    }
    StartLevel();
}

void UISelectPhotos::StartLevel() {
    if (closing_) return;
    closing_ = true;
    auto chosen = _photoItems.find(_selectedIndex);
    if (chosen != _photoItems.end()) GameLevelManager::Instance().SelectBgPhotoItem = chosen->second;
    else GameLevelManager::Instance().SelectBgPhotoItem.reset();
    Close(UIConst::UISelectPhotosPopup, 0);
    // IsInGame returns a reference, so this sets the shared flag; it is set before the loading
    // page opens so that the page already sees it.
    GameLevelInfoManager::IsInGame() = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
}

void UISelectPhotos::OnBtnCloseClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true) || closing_) return;
    closing_ = true;
    Close(UIConst::UISelectPhotosPopup, 0);
}
