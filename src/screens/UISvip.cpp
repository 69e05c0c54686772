/*
 * Downloads a series of photos by tag and shows them one after another on a single card, with a
 * progress bar between them. A run starts with the download button: the first step shows the last
 * stored photo or fetches one, then StartDownLoadNext fetches the next and lets the bar run to its
 * end. Update moves the bar and, when it is full, calls RefreshItemShow, which shows the fetched
 * photo and starts the next fetch. Each run carries an id, checked after its awaits, so a stopped
 * run changes nothing more.
 */
#include "screens/UISvip.h"

#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "content/ToolUtilMedia.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/SequenceRef.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

using qg::GameObject;
using qg::Ref;

namespace {

// Null is accepted, so callers can pass template objects or looked-up children without testing
// them first.
void SetShown(GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}
void SetShown(const Ref<qg::Button>& button, bool shown) {
    if (button) button->gameObject()->SetActive(shown);
}

// Gives null for a missing root as well as for a path that is not found.
GameObject* Child(GameObject* root, const char* path) {
    qg::Transform* found = root ? root->transform()->Find(path) : nullptr;
    return found ? found->gameObject() : nullptr;
}

// Whether the page on show is the board page.
bool OverBoardPage() {
    qg::RectTransform* layer = GameLayout::PageLayout().Get();
    if (!layer || layer->childCount() == 0) return false;
    return layer->GetChild(0)->gameObject()->name() == std::string(UIConst::GamePage) + "(Clone)";
}

} // namespace

void UISvip::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnClose", BtnClose);
    v.Component("BtnDown", BtnDown);
    v.Component("BtnPhoto", BtnPhoto);
    v.Object("TxtFinish", TxtFinish);
    v.Object("TxtLobbyTips", TxtLobbyTips);
    v.ObjectList("photo", photo);
    v.Component("ImgCenter", ImgCenter);
    v.Field("imgA", imgA);
    v.Field("imgB", imgB);
}

void UISvip::Start() {
    Ref<UISvip> self(this);
    if (BtnClose)
        BtnClose->onClick.AddListener([self] {
            if (UISvip* popup = self.Get()) {
                if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
                popup->Close(UIConst::UISvip, 0);
            }
        });
    ButtonHelper::Wire(BtnDown, this, &UISvip::OnBtnDownClick);
    ButtonHelper::Wire(BtnPhoto, this, &UISvip::OnBtnPhotoClick);

    if (ImgCenter) ImgCenter->SetSprite(GameDataManager::Instance().IsPlatformGame() ? imgB : imgA);
    // Copied once at the start; without a loaded config the member keeps its initial value.
    if (GameConst::gameConfig()) _configInfo = GameConst::gameConfig()->SvipInfo;
    // A run works on photo[0] alone, so the second card is put away.
    if (photo.size() > 1) SetShown(photo[1].Get(), false);
    SetShown(BtnPhoto, false);

    // Over the board page only the lobby tip is offered, and the method ends before it reads the
    // download count.
    if (OverBoardPage()) {
        SetShown(TxtLobbyTips.Get(), true);
        SetShown(TxtFinish.Get(), false);
        SetShown(BtnDown, false);
        return;
    }
    SetShown(TxtLobbyTips.Get(), false);
    _downNum = SvipPhotoLoader::Instance()->GetDownloadCount();
    const bool finished = _downNum > _configInfo.num;
    SetShown(TxtFinish.Get(), finished);
    // Without tags there is nothing to fetch: no download button.
    SetShown(BtnDown, !finished && HasTags());
}

// ---- The bar ----------------------------------------------------------------------------------------

void UISvip::ResetSlider() {
    // The bar may fill only up to the wait mark until a photo has arrived; StartDownLoadNext then
    // raises the end to 1 and the speed to kFastSpeed.
    _sliderEndValue = kWaitMark;
    _isStartSlider = true;
    _curTime = 0;
    _fillSpeed = 1;
}

void UISvip::Update() {
    // Two flags can hold the bar: _isStartSlider is down until a run arms it, and _isStopDown is
    // up after the player has stopped the download.
    if (!_isStartSlider || _isStopDown) return;
    qg::Slider* slider = _slider.Get();
    if (!slider) return;
    if (slider->value() > _sliderEndValue) return;
    _curTime += qg::Time::deltaTime * _fillSpeed;
    // The share of _allTime that has passed, capped at 1: half the time gives 0.5.
    const float f = std::min(_curTime / _allTime, 1.0f);
    slider->SetValue(f);
    if (_txtSlider) _txtSlider->SetText(std::to_string(static_cast<int>(std::lround(f * 100))) + "%");
    // Holds the bar at its current end. While it rests there _curTime goes on growing, so when the
    // end is raised the bar continues from the elapsed time, not from the mark.
    if (slider->value() > _sliderEndValue) slider->SetValue(_sliderEndValue);
    if (slider->value() >= 1) {
        // A full bar, not the finished download, is what brings the next photo onto the card. The
        // flag drops first because RefreshItemShow arms the bar again through ResetSlider.
        _isStartSlider = false;
        SetShown(slider->gameObject(), false);
        if (_txtSlider) SetShown(_txtSlider->gameObject(), false);
        RefreshItemShow();
    }
}

// ---- Buttons ----------------------------------------------------------------------------------------

void UISvip::OnBtnDownClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (!HasTags()) return;
    // Must be cleared before the run begins, since Update does nothing while it is set.
    _isStopDown = false;
    DownLoadPhoto();
}

void UISvip::OnBtnPhotoClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    _isStopDown = true;
    ++_runId;  // whatever the stopped run still awaits ends there
    SetShown(BtnPhoto, false);
    if (_downNum > _configInfo.num) {
        SetShown(TxtFinish.Get(), true);
        SetShown(BtnDown, false);
    }
}

void UISvip::DownLoadPhoto() {
    SetShown(BtnPhoto, true);
    if (!photo.empty() && photo[0]) {
        qg::Transform* card = photo[0]->transform();
        // The card pops up from nothing to 1.3 and settles at 1.0, 0.2 s for each step.
        card->SetLocalScale({0, 0, 1});
        qg::Tweens::Sequence().Append(qg::DOScale(card, 1.3f, 0.2f)).Append(qg::DOScale(card, 1.0f, 0.2f));
    }
    _showPhotoNum = 0;
    // The increment comes first, so the new run gets the new id and an earlier run still waiting
    // no longer matches.
    SetFirstSinglePhotoItem(++_runId).Forget();
}

// ---- The steps of a run -------------------------------------------------------------------------------

UISvip::Card UISvip::FirstCard() const {
    // Children are searched by path on each call, and one that is missing leaves its field empty.
    Card card;
    card.root = photo.empty() ? nullptr : photo[0].Get();
    if (!card.root) return card;
    if (GameObject* img = Child(card.root, "bg/img")) card.img = img->GetComponent<qg::RawImage>();
    if (GameObject* video = Child(card.root, "bg/video")) card.video = video->transform();
    card.slider = Child(card.root, "slider");
    card.txtPro = Child(card.root, "txtPro");
    card.mask = Child(card.root, "mask");
    card.imgGif = Child(card.root, "imgGif");
    return card;
}

void UISvip::ShowOnCard(const Card& card, const SvipPhotoInfo& item) {
    SetShown(card.mask, false);
    SetShown(card.imgGif, item.fileType == "mp4");
    ToolUtilMedia::ShowPhoto(card.img, card.video, nullptr, item.hid, false).Forget();
}

std::string UISvip::TagAt(int position) const {
    const int n = static_cast<int>(_configInfo.tag.size());
    // The remainder takes the sign of the position, so n is added and the remainder taken again:
    // with three tags, 4 gives 1 and -1 gives 2. The tag list must not be empty, as n would be
    // zero; OnBtnDownClick checks HasTags before a run starts.
    return _configInfo.tag[static_cast<std::size_t>(((position % n) + n) % n)];
}

std::function<void(bool)> UISvip::SavedToast() {
    Ref<UISvip> self(this);
    return [self](bool saved) {
        // The toast needs both a saved photo and a popup that still exists when the answer comes.
        if (!saved || !self) return;
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST, ToolUtil::GetConfigLanStr("Download successful"));
    };
}

qg::Task<void> UISvip::SetFirstSinglePhotoItem(std::uint64_t run) {
    Ref<UISvip> self(this);
    Card card = FirstCard();
    SetShown(card.root, true);
    SetShown(card.slider, _downNum < _configInfo.num);
    SetShown(card.txtPro, _downNum < _configInfo.num);
    // Update drives the bar through these two refs; a card without a slider makes it return early.
    _slider.Reset(card.slider ? card.slider->GetComponent<qg::Slider>() : nullptr);
    _txtSlider.Reset(card.txtPro ? card.txtPro->GetComponent<qg::Text>() : nullptr);

    std::optional<SvipPhotoInfo> last = SvipPhotoLoader::Instance()->GetLastItem();
    // A stored photo goes onto the card at once, with no request, and the run moves on to the next
    // one.
    if (last && !last->hid.empty()) {
        ShowOnCard(card, *last);
    } else {
        ResetSlider();
        SetShown(card.mask, true);
        auto fetch = GetItemInfoWithRetry(TagAt(_downNum), static_cast<int>(_configInfo.tag.size()));
        std::optional<SvipPhotoInfo> record = co_await fetch;
        UISvip* popup = self.Get();
        if (!popup || !popup->RunAlive(run)) co_return;
        if (record) {
            try {
                auto download = SvipPhotoLoader::Instance()->DownLoadPhoto("l", popup->SavedToast());
                co_await download;
            } catch (const std::exception& e) {
                qg::Log::Warn(std::string("UISvip: the first photo did not arrive: ") + e.what());
                co_return;
            }
            popup = self.Get();
            if (!popup || !popup->RunAlive(run)) co_return;
            // The card is looked up again, because objects found before the awaits may be gone by
            // now.
            popup->ShowOnCard(popup->FirstCard(), *record);
        } else {
            // The tag gave no record after all its tries, so the count moves on and
            // StartDownLoadNext asks the one after it.
            popup->_downNum += 1;
        }
    }
    UISvip* popup = self.Get();
    if (!popup || !popup->RunAlive(run)) co_return;
    popup->ResetSlider();
    popup->StartDownLoadNext(run).Forget();
}

// Fetches one photo and ends; the loop repeats only for tags without a record. Each repeat adds
// one to _downNum, so it stops at num: with num 10 and _downNum 8, two empty tags lead to 10 and
// the end.
qg::Task<void> UISvip::StartDownLoadNext(std::uint64_t run) {
    Ref<UISvip> self(this);
    for (;;) {
        UISvip* popup = self.Get();
        if (!popup || !popup->RunAlive(run)) co_return;
        if (popup->_downNum >= popup->_configInfo.num) co_return;  // the series' last photo stays
        auto fetch = popup->GetItemInfoWithRetry(popup->TagAt(popup->_downNum),
                                                 static_cast<int>(popup->_configInfo.tag.size()));
        std::optional<SvipPhotoInfo> record = co_await fetch;
        popup = self.Get();
        if (!popup || !popup->RunAlive(run)) co_return;
        if (!record) {
            popup->_downNum += 1;  // this tag is skipped
            continue;
        }
        try {
            auto download = SvipPhotoLoader::Instance()->DownLoadPhoto("l", popup->SavedToast());
            co_await download;
        } catch (const std::exception& e) {
            // The bar keeps holding; a stop and a new start ask the same tag again.
            qg::Log::Warn(std::string("UISvip: the next photo did not arrive: ") + e.what());
            co_return;
        }
        popup = self.Get();
        if (!popup || !popup->RunAlive(run)) co_return;
        // The photo is only kept here. Raising the end to 1 lets Update fill the bar, and
        // RefreshItemShow then puts the photo on the card.
        popup->_nextItem = *record;
        popup->_downNum += 1;
        popup->_fillSpeed = kFastSpeed;
        popup->_sliderEndValue = 1;
        co_return;
    }
}

void UISvip::RefreshItemShow() {
    Card card = FirstCard();
    // _downNum already counts the photo about to be shown, so the last of the series appears
    // without a bar: with num 10, the photo that brings the count to 10 hides it.
    SetShown(card.slider, _downNum < _configInfo.num);
    SetShown(card.txtPro, _downNum < _configInfo.num);
    // The photo was saved when it arrived; it is only shown here.
    if (!_nextItem) SetShown(card.mask, true);
    else ShowOnCard(card, *_nextItem);
    StartDownLoadNext(_runId).Forget();
    ResetSlider();
}

// Asks for the same tag up to maxRetries times and gives nullopt if no answer succeeds. The
// callers pass the number of tags: with four, that is four requests with 0.5 s after each failure,
// so 2 s of waiting. The tag is taken by value so that it outlives the awaits.
qg::Task<std::optional<SvipPhotoInfo>> UISvip::GetItemInfoWithRetry(std::string tagKey, int maxRetries) {
    Ref<UISvip> self(this);
    for (int attempt = 0; attempt < maxRetries; ++attempt) {
        std::pair<bool, SvipPhotoInfo> answer{false, {}};
        try {
            auto ask = SvipPhotoLoader::Instance()->GetItemInfoByTag(tagKey, 1);
            answer = co_await ask;
        } catch (const std::exception& e) {
            // An exception counts as a failed attempt: answer stays false and the next try
            // follows.
            qg::Log::Warn(std::string("UISvip: no photo record: ") + e.what());
        }
        if (answer.first) co_return answer.second;
        // Checked on both sides of the delay, so a destroyed popup causes no further wait or
        // request.
        if (!self) co_return std::nullopt;
        auto wait = qg::Delay(0.5);
        co_await wait;
        if (!self) co_return std::nullopt;
    }
    co_return std::nullopt;
}
