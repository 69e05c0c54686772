/*
 * Runs the popup shown after a level is won or lost: it draws the rewards, lays out the photo
 * cards and leads the player on to the next level, a restart or the lobby. Show hides the parts,
 * Start fills them and starts the timed opening, and LayoutCards, called from that opening, begins
 * the carousel. The ways out share the closing_ latch, so a double tap or a late ad reply cannot
 * close or pay twice. Tweens and coroutines can outlast a step, so their callbacks reach the popup
 * through Ref and check it first.
 */
#include "board/NewGameResult.h"

#include "ads/IOSManager.h"
#include "ads/ShowAdManager.h"
#include "app/ButtonHelper.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "content/ToolUtilMedia.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/TweenShortcuts.h"
#include "progression/PiggyBankManager.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

using qg::GameObject;
using qg::Ref;
using qg::Transform;

namespace {

// These helpers skip a reference that resolves to nothing, so a template without some of the parts
// still opens.
void SetActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.Get()) o->SetActive(active);
}
void SetActive(const Ref<Transform>& transform, bool active) {
    if (Transform* t = transform.Get()) t->gameObject()->SetActive(active);
}
template <class T>
void SetButtonActive(const Ref<T>& component, bool active) {
    if (T* c = component.Get()) c->gameObject()->SetActive(active);
}
void SetText(const Ref<qg::Text>& text, const std::string& value) {
    if (qg::Text* t = text.Get()) t->SetText(value);
}
qg::Image* ButtonImage(const Ref<qg::Button>& button) {
    return button ? button->gameObject()->GetComponent<qg::Image>() : nullptr;
}
Transform* CardTransform(const Ref<GameObject>& card) { return card ? card->transform() : nullptr; }

// The unlock notice's features, in the order of its icons.
constexpr std::string_view kPassFeatures[] = {"SignIn", "PiggyBankInfo", "SuperPass", "WallPack", "Svip"};

} // namespace

// The strings are the names under which the template data is matched to the fields, so renaming
// one means changing the templates too. The base class's fields are visited first.
void NewGameResult::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("TransTop", TransTop);
    v.Component("piggySlider", piggySlider);
    v.Component("piggyText", piggyText);
    v.Component("BtnSetting", BtnSetting);
    v.Field("_topStartY", _topStartY);
    v.Field("_topEndY", _topEndY);
    v.Component("TransCenter", TransCenter);
    v.Object("GoWin", GoWin);
    v.Object("GoFailed", GoFailed);
    v.Object("ImgBg1", ImgBg1);
    v.Object("ImgBg2", ImgBg2);
    v.Object("ImgBgC", ImgBgC);
    v.Component("PhotoTrans", PhotoTrans);
    v.Object("photoItem", photoItem);
    v.Object("GiveCoins", GiveCoins);
    v.Component("AddCoins", AddCoins);
    v.Object("GiveDiamonds", GiveDiamonds);
    v.Component("AddDiamonds", AddDiamonds);
    v.Component("btnWinDownAd", btnWinDownAd);
    v.Component("txtAdTimes", txtAdTimes);
    v.Component("btnWinCoin", btnWinCoin);
    v.Component("txtCoin", txtCoin);
    v.Component("TransBottom", TransBottom);
    v.Object("GoAdCoins", GoAdCoins);
    v.Component("BtnAd", BtnAd);
    v.Object("adGo", adGo);
    v.Component("BtnSkip", BtnSkip);
    v.Component("BtnCloseP", BtnCloseP);
    v.Component("TxtAdCoins", TxtAdCoins);
    v.Component("BtnMain", BtnMain);
    v.Component("BtnNextLevel", BtnNextLevel);
    v.Component("BtnRestart", BtnRestart);
    v.Field("_bottomStartY", _bottomStartY);
    v.Field("_bottomEndY", _bottomEndY);
    v.Object("GoPass", GoPass);
    v.ObjectList("icons", icons);
    v.Component("passTips", passTips);
    v.Component("BtnBack", BtnBack);
    v.Component("BtnGo", BtnGo);
    v.Component("BtnNext", BtnNext);
    v.Component("BtnPre", BtnPre);
    v.Object("GoDown", GoDown);
    v.Component("downVideo", downVideo);
    v.Component("downImg", downImg);
    v.Object("downLoading", downLoading);
    v.Component("BtnDownAd", BtnDownAd);
    v.Component("BtnDownCoin", BtnDownCoin);
    v.Component("TxtDownCoins", TxtDownCoins);
    v.Component("TxtDownAdTimes", TxtDownAdTimes);
    v.Component("BtnCloseDown", BtnCloseDown);
    v.Field("_carouselInterval", _carouselInterval);
}

// ---- Opening ----

void NewGameResult::Show() {
    PopupBase::Show();
    // This popup's own opening fades the backdrop from fully opaque; the base fade gives way.
    if (qg::Image* backdrop = bg.Get()) {
        // The running base fade has to be killed before the alpha is set, or it would go on
        // overwriting the value.
        qg::DOKill(backdrop);
        backdrop->SetAlpha(1.0f);
    }
    // The top bar, bottom bar and centre stay hidden until OpeningSequence brings them in; the
    // centre also starts at scale 0 so that its pop grows from nothing.
    SetActive(TransTop, false);
    SetActive(TransBottom, false);
    if (Transform* center = TransCenter.Get()) {
        center->gameObject()->SetActive(false);
        center->SetLocalScale({0, 0, 1});
    }
}

// The order matters here: the level is fixed first, since the rewards and the photos depend on it,
// and the reward pills are switched before the coin pill is placed, since its place depends on the
// diamond pill.
void NewGameResult::Start() {
    const bool win = GameLevelInfoManager::IsGameWin();
    const LevelType type = GameDataManager::GameType();
    const bool history = type == LevelType::History;

    IOSManager::Instance().SendBI("fra_show", {{"fra_name", std::string(win ? "winnew" : "failed")}});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_SETTING_BACK_LOBBY, {this, &NewGameResult::OnBackLobby});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_RESTART_BY_AD, {this, &NewGameResult::OnRestartByAd});
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_RESULT_GET_COIN_BY_AD,
                                       {this, &NewGameResult::OnGetCoinByAd});
    registered_ = true;

    // A won Normal level has moved the main line on already.
    _gameLevel = GameDataManager::Instance().GetGameLevel();
    // After winning Normal level 7 the data manager already says 8, so the popup goes back to 7
    // for its rewards and photos. A loss or another level type uses the number as it is.
    if (win && type == LevelType::Normal) _gameLevel -= 1;

    WireButtons();
    SetActive(adGo, false);
    SetButtonActive(BtnNextLevel, win && !history);
    SetButtonActive(BtnRestart, !win && !history);
    SetButtonActive(BtnMain, history);
    SetButtonActive(btnWinDownAd, win);
    SetButtonActive(btnWinCoin, win);
    SetButtonActive(BtnNext, win);
    SetButtonActive(BtnPre, win);
    // The arrows start transparent, and the carousel branch of LayoutCards fades them in once
    // there is something to turn.
    for (const auto* arrow : {&BtnNext, &BtnPre})
        if (qg::Image* image = ButtonImage(*arrow)) image->SetAlpha(0.0f);
    // The button grows in only after 4.5 seconds, which leaves the claim button alone on view at
    // first.
    if (qg::Button* next = BtnNextLevel.Get(); next && win && !history) {
        Transform* t = next->gameObject()->transform();
        t->SetLocalScale({0, 0, 1});
        qg::DOScale(t, 1.0f, 0.3f).SetDelay(4.5f);
    }

    // A History level draws no rewards, and its coin and diamond pills are switched off below.
    if (!history) {
        InitLevelConfig(_gameLevel);
        SetText(AddCoins, "+" + std::to_string(_resultCoinsReward));
        SetText(AddDiamonds, "+" + std::to_string(_resultPiggyReward));
    }

    InitCards();
    SetActive(GoWin, win);
    SetActive(GoFailed, !win);

    SetActive(GoAdCoins, !history);
    SetActive(GiveCoins, !history && _resultCoinsReward > 0);
    SetActive(GiveDiamonds, win && !history && _resultPiggyReward > 0);
    // A coin pill alone (no piggy pill beside it, no save buttons below) sits in the middle of
    // the space between the photo and the claim button.
    if (GameObject* coins = GiveCoins.Get()) {
        // Reads the active flag that was set just above, so this block has to stay after the
        // SetActive call for GiveDiamonds.
        const bool alone = !(GiveDiamonds && GiveDiamonds->activeSelf());
        const qg::Vec2 home = coins->transform()->anchoredPosition();
        // The template position is remembered once and both cases are worked out from it, so a
        // second pass cannot shift the pill again: a home at y = 200 gives 110 when alone and 200
        // otherwise.
        if (!giveCoinsHome_) giveCoinsHome_ = home;
        coins->transform()->SetAnchoredPosition(alone ? qg::Vec2{0, giveCoinsHome_->y - 90} : *giveCoinsHome_);
    }

    RefreshPiggy();

    // Both skip buttons begin invisible and locked; SkipButtonTimer releases them.
    for (const auto* skip : {&BtnSkip, &BtnCloseP}) {
        if (qg::Button* button = skip->Get()) {
            button->SetInteractable(false);
            button->gameObject()->transform()->SetLocalScale({0, 0, 1});
        }
    }
    // The two coroutines run side by side, so the wait for the skip buttons counts from here and
    // not from the end of the opening.
    StartCoroutine(SkipButtonTimer());
    StartCoroutine(OpeningSequence());
}

void NewGameResult::WireButtons() {
    Ref<NewGameResult> self(this);
    ButtonHelper::Wire(BtnAd, this, &NewGameResult::OnBtnAdClick);
    ButtonHelper::Wire(BtnNextLevel, this, &NewGameResult::OnBtnNextLevelClick);
    ButtonHelper::Wire(BtnRestart, this, &NewGameResult::OnBtnRestartClick);
    ButtonHelper::Wire(BtnMain, this, &NewGameResult::OnBtnMainClick);
    ButtonHelper::Wire(BtnSkip, this, &NewGameResult::OnBtnSkipClick);
    ButtonHelper::Wire(BtnCloseP, this, &NewGameResult::OnBtnSkipClick);
    ButtonHelper::Wire(BtnSetting, this, &NewGameResult::OnBtnSettingClick);
    ButtonHelper::Wire(btnWinDownAd, this, &NewGameResult::OnBtnDownloadClick);
    ButtonHelper::Wire(btnWinCoin, this, &NewGameResult::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnDownAd, this, &NewGameResult::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnDownCoin, this, &NewGameResult::OnBtnDownloadClick);
    ButtonHelper::Wire(BtnNext, this, &NewGameResult::OnBtnNextClick);
    ButtonHelper::Wire(BtnPre, this, &NewGameResult::OnBtnPreClick);
    ButtonHelper::Wire(BtnGo, this, &NewGameResult::OnBtnGoClick);
    ButtonHelper::Wire(BtnBack, this, &NewGameResult::OnBtnBackClick);
    ButtonHelper::Wire(BtnCloseDown, this, &NewGameResult::OnBtnCloseDownClick);
}

// After the delay the skip buttons grow to full size, and they accept taps only when that growth
// is complete. A button that is gone by then is passed over through its Ref.
qg::Routine NewGameResult::SkipButtonTimer() {
    co_await qg::WaitSeconds{kSkipDelaySeconds};
    for (const auto* skip : {&BtnSkip, &BtnCloseP}) {
        qg::Button* button = skip->Get();
        if (!button) continue;
        Ref<qg::Button> ref(button);
        qg::DOScale(button->gameObject()->transform(), 1.0f, kSkipGrowSeconds)
            .SetEase(qg::Ease::Linear)
            .OnComplete([ref] {
                if (qg::Button* b = ref.Get()) b->SetInteractable(true);
            });
    }
}

// Times the opening from its start: the centre pops in at 0.2 s, and its 0.4 s and 0.2 s steps end
// at about 0.8 s, when LayoutCards runs. The bars slide in at 1.0 s, after the cards have been
// given their places. OnBtnBackClick runs the sequence again, so its steps must bear repeating.
qg::Routine NewGameResult::OpeningSequence() {
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0.8f, 0.5f);
    co_await qg::WaitSeconds{0.2};

    if (Transform* center = TransCenter.Get()) {
        center->gameObject()->SetActive(true);
        Ref<NewGameResult> self(this);
        auto pop = qg::Tweens::Sequence();
        pop.Append(qg::DOScale(center, 1.3f, 0.4f)).Append(qg::DOScale(center, 1.0f, 0.2f)).AppendCallback([self] {
            if (NewGameResult* popup = self.Get()) popup->LayoutCards();
        });
    }
    co_await qg::WaitSeconds{0.8};

    if (Transform* top = TransTop.Get()) {
        top->gameObject()->SetActive(true);
        qg::DOLocalMoveY(top, _topEndY, 0.3f).SetEase(qg::Ease::Linear);
    }
    if (Transform* bottom = TransBottom.Get()) {
        bottom->gameObject()->SetActive(true);
        qg::DOLocalMoveY(bottom, _bottomEndY, 0.3f).SetEase(qg::Ease::Linear);
    }
}

// ---- Rewards and piggy bank ----

std::shared_ptr<const Manul_levelItem> NewGameResult::GetResultLevelConfig(int level) {
    return GameLevelInfoManager::Instance().GetLevelConfig(level);
}

// A level without a record gets a default-built configuration. The rewards are drawn here once and
// stored, so that the amounts on the pills are the same ones GetRewards pays.
void NewGameResult::InitLevelConfig(int level) {
    auto record = GetResultLevelConfig(level);
    _levelConfig = record ? *record : Manul_levelItem{};
    InitResultRewards();
}

void NewGameResult::InitResultRewards() {
    _resultCoinsReward = GetRandomReward(_levelConfig.coins_rewards);
    _resultPiggyReward = GetRandomReward(_levelConfig.piggy);
}

int NewGameResult::GetRandomReward(const std::vector<int>& rewards) {
    if (rewards.empty()) return 0;
    // The upper bound is the list's size, so the index relies on Range excluding it: three entries
    // give 0, 1 or 2. A value listed twice is twice as likely.
    return rewards[static_cast<std::size_t>(qg::Random::Range(0, static_cast<int>(rewards.size())))];
}

std::string NewGameResult::PiggyText(float balance, int full) {
    char buffer[64];
    // to_chars writes the shortest text that reads back as the same float, with a point in every
    // locale: a balance of 12.5 and a full mark of 100 give "12.5/100", and 3.0 gives "3/100".
    auto result = std::to_chars(buffer, buffer + sizeof buffer, balance);
    return std::string(buffer, result.ptr) + "/" + std::to_string(full);
}

void NewGameResult::RefreshPiggy() {
    const float balance = PiggyBankManager::PiggyBankHas();
    const std::vector<int>* quota = GameConst::gameConfig() ? &GameConst::gameConfig()->PiggyBankInfo.quota : nullptr;
    // The bank's full mark is the third entry; a configuration without one (or with 0) shows
    // an empty bar rather than dividing by nothing.
    int full = quota && quota->size() > 2 ? (*quota)[2] : 0;
    if (full < 0) full = 0;
    if (full == 0) qg::Log::Warn("NewGameResult: PiggyBankInfo.quota has no full mark; the bar stays empty");
    if (qg::Slider* slider = piggySlider.Get()) {
        // The slider takes a fraction of the full mark: a balance of 25 with a full mark of 100
        // moves it to 0.25.
        if (full > 0) qg::DOValue(slider, balance / static_cast<float>(full), 0.1f);
        else slider->SetValue(0.0f);
    }
    SetText(piggyText, PiggyText(balance, full));
}

// ---- Cards ----

void NewGameResult::InitCards() {
    // Makes one card per photo, stacked at the same spot; LayoutCards spreads them later. A win
    // asks for three and a loss for the stage reached plus one, so stage 1 gives two. The number
    // of photo ids found for the level and character caps both.
    const bool win = GameLevelInfoManager::IsGameWin();
    const std::string tag = GameLevelInfoManager::Instance().GetCharacterTag(_gameLevel);
    const std::vector<int> ids = V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(_gameLevel, tag);
    const int wanted = win ? 3 : GameLevelInfoManager::GameStage() + 1;
    const int count = std::max(0, std::min(wanted, static_cast<int>(ids.size())));

    SetActive(ImgBg1, true);
    SetActive(ImgBg2, true);
    SetActive(ImgBgC, false);
    // Holds the save panel back until the carousel tweens have put the new cards in place.
    _isAniOver = false;
    ToolUtil::Log("ids:{0}, stage:{1}", ids.size(), GameLevelInfoManager::GameStage());

    GameObject* prefab = photoItem.Get();
    Transform* parent = PhotoTrans.Get();
    // A missing prefab or parent ends the loop before its first pass; the popup then opens without
    // cards, and the photo to save is still set below.
    for (int i = 0; prefab && parent && i < count; ++i) {
        GameObject* card = qg::Templates::Instantiate(prefab, parent, false);
        if (!card) continue;
        card->SetActive(true);
        Transform* t = card->transform();
        t->SetLocalPosition({0, -30, 0});
        const float scale = win ? 0.9f : 1.0f;
        t->SetLocalScale({scale, scale, 1});
        // cards_ keeps what LayoutCards moves and what OnDestroy releases, so a card has to be
        // entered here to be cleaned up.
        cards_.emplace_back(card);

        GameObject* img = card->Find("Img/img");
        GameObject* video = card->Find("Img/video");
        // The load runs on its own and the loop does not wait for it, so the cards can be laid out
        // before their pictures arrive. Child objects not found in the card are passed as null.
        ToolUtilMedia::ShowPhotoCharacter(img ? img->GetComponent<qg::RawImage>() : nullptr,
                                          video ? video->transform() : nullptr, card->Find("loading"),
                                          ids[static_cast<std::size_t>(i)], "v", false, false)
            .Forget();
    }
    // The save buttons save the level's first photo.
    _clickPhotoId = ids.empty() ? 0 : ids.front();
}

// Spreads the stacked cards in one of two ways. A win in the platform variant builds the
// three-slot carousel, with the middle card full size and in front; other results fan the cards
// out and then tilt them.
void NewGameResult::LayoutCards() {
    const bool carousel = GameLevelInfoManager::IsGameWin() && GameDataManager::Instance().IsPlatformGame();
    if (carousel) {
        Ref<NewGameResult> self(this);
        // Emptied first because the opening can run a second time, and UpdateCarouselPosition
        // works only with exactly three entries.
        _carouseGos.clear();
        for (std::size_t i = 0; i < cards_.size() && i < _photoWinX.size(); ++i) {
            Transform* t = CardTransform(cards_[i]);
            if (!t) continue;
            _carouseGos.push_back(cards_[i]);
            const float scale = i == 1 ? 1.0f : _photoWinS;
            qg::DOScale(t, qg::Vec3{scale, scale, 1}, 0.15f);
            // The last sibling is drawn over the others, which puts the middle card in front of
            // its neighbours.
            if (i == 1) t->SetAsLastSibling();
            // The callback runs once per card; the first one starts the carousel and the later
            // ones return at the guard in StartCarousel.
            qg::DOLocalMoveX(t, _photoWinX[i], 0.15f).OnComplete([self] {
                NewGameResult* popup = self.Get();
                if (!popup) return;
                popup->_isAniOver = true;
                popup->StartCarousel();
            });
            if (i == 1) {
                qg::DOScale(t, 1.0f, 0.1f);
                t->SetAsLastSibling();
            }
        }
        for (const auto* arrow : {&BtnNext, &BtnPre})
            if (qg::Image* image = ButtonImage(*arrow)) qg::DOFade(image, 1.0f, 0.15f);
        return;
    }
    if (cards_.size() < 2) return;  // a single card stays where it was made
    // Bounded by the position table as well as by the cards, so surplus cards stay where they were
    // made.
    for (std::size_t i = 0; i < cards_.size() && i < _photoX.size(); ++i) {
        Transform* t = CardTransform(cards_[i]);
        if (!t) continue;
        Ref<Transform> ref(t);
        const float z = _treePhotoZ[i];
        // The tilt starts only when the sideways move is done, and it holds a Ref to the card
        // because the card may be destroyed in between.
        qg::DOLocalMoveX(t, _photoX[i], 0.15f).OnComplete([ref, z] {
            if (Transform* card = ref.Get()) qg::DOLocalRotateZ(card, z, 0.15f);
        });
    }
}

// ---- Carousel ----

void NewGameResult::StartCarousel() {
    // Keeps a second timer from starting beside the first, which would turn the cards twice per
    // interval.
    if (_isCarouselRunning) return;
    _isCarouselRunning = true;
    // Index 1 is the middle card of the arrangement that LayoutCards makes.
    _currentCenterIndex = 1;
    _carouselCoroutine = StartCoroutine(CarouselTimer());
}

void NewGameResult::StopCarousel() {
    _isCarouselRunning = false;
    _carouselCoroutine.Stop();
}

// Waits one interval, moves on by one card and starts its own successor. The stored handle is
// replaced with it, so that StopCarousel and the arrow buttons stop the timer that is now waiting.
qg::Routine NewGameResult::CarouselTimer() {
    co_await qg::WaitSeconds{_carouselInterval};
    UpdateCarouselPosition((_currentCenterIndex + 1) % 3);
    _carouselCoroutine = StartCoroutine(CarouselTimer());
}

void NewGameResult::NextCarousel() { UpdateCarouselPosition((_currentCenterIndex + 1) % 3); }
// Adding 2 modulo 3 steps back by one without going negative: 0 becomes 2, 2 becomes 1.
void NewGameResult::PreviousCarousel() { UpdateCarouselPosition((_currentCenterIndex + 2) % 3); }

void NewGameResult::UpdateCarouselPosition(int centerIndex) {
    _currentCenterIndex = centerIndex;
    // With more or fewer than three cards the index still moves on, but no card does.
    if (_carouseGos.size() != 3) return;
    const std::size_t c = static_cast<std::size_t>(centerIndex);
    // Lists which card goes to which slot, the middle slot taking centerIndex. For centerIndex 2
    // the order is {1, 2, 0}: card 1 in the first slot, card 2 in the middle, card 0 in the last.
    const std::size_t order[3] = {(c + 2) % 3, c, (c + 1) % 3};
    for (std::size_t slot = 0; slot < 3; ++slot) {
        Transform* t = CardTransform(_carouseGos[order[slot]]);
        if (!t) continue;
        const float scale = slot == 1 ? 1.0f : _photoWinS;
        qg::DOLocalMoveX(t, _photoWinX[slot], 0.3f).SetEase(qg::Ease::OutCubic);
        qg::DOScale(t, qg::Vec3{scale, scale, 1}, 0.3f).SetEase(qg::Ease::OutCubic);
        if (slot == 1) t->SetAsLastSibling();
    }
}

// ---- Ways out ----

bool NewGameResult::BeginClose() {
    // Lets the first way out through and turns later ones away; nothing below sets closing_ back.
    if (closing_) return false;
    closing_ = true;
    return true;
}

void NewGameResult::GoToNextLevel() {
    if (!BeginClose()) return;
    Close(kPopupName, 0);
    // This flag is what sets this exit apart from ClosePage, since both show the same loading
    // page, so it is set before the page opens.
    GameLevelInfoManager::IsInGame() = true;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
}

void NewGameResult::ClosePage() {
    if (!BeginClose()) return;
    GameLevelInfoManager::IsInGame() = false;
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::InGameLoading);
    Close(kPopupName, 0);
}

// Pays first and leaves second: GoToNextLevel sets closing_, and the check here then stops a
// further call from paying again. The coins are paid after a loss too, the piggy bank share only
// after a win.
void NewGameResult::GetRewards() {
    if (closing_) return;
    if (qg::Button* claim = BtnAd.Get()) claim->SetInteractable(false);
    GameDataManager::Instance().AddCoins(_resultCoinsReward, true);
    // Every won level pays its share into the piggy bank, a share of 0 included (the bank's
    // fly-in and refresh follow each win alike).
    if (GameLevelInfoManager::IsGameWin()) PiggyBankManager::AddPiggyHas(static_cast<float>(_resultPiggyReward));
    GoToNextLevel();
}

void NewGameResult::RestartNow() {
    // The latch matters here because a tap and an ad reply can both arrive, and a second
    // EVENT_GAME_NEW_ROUND would start another round.
    if (!BeginClose()) return;
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_NEW_ROUND);
    Close(kPopupName, 0);
}

// Levels below the configured one restart at once, the others go through an ad: with
// failedAd.level at 5, level 4 restarts directly and level 5 asks for the ad. The popup stays open
// meanwhile, and OnRestartByAd finishes the job.
void NewGameResult::Restart() {
    if (closing_) return;
    const FailedAd failedAd = GameConst::gameConfig() ? GameConst::gameConfig()->FailedAd : FailedAd{};
    if (_gameLevel < failedAd.level) {
        RestartNow();
        return;
    }
    ShowAdManager::Instance().CheckShowAd(failedAd.adType, EventName::EVENT_GAME_RESTART_BY_AD, 0);
}

// ---- Messages ----

void NewGameResult::OnBackLobby(std::uint32_t, const std::any&) { ClosePage(); }

void NewGameResult::OnRestartByAd(std::uint32_t, const std::any& data) {
    // The pointer form of any_cast gives null for a payload of another type, so such a message is
    // ignored instead of throwing. After a failed ad the popup stays open and the player can
    // choose again.
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info || info->result == "Failed") return;
    RestartNow();
}

void NewGameResult::OnGetCoinByAd(std::uint32_t, const std::any& data) {
    // A reply after the popup has started closing has been paid (or declined) already.
    if (closing_) return;
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    if (!info) return;
    if (info->result == "Failed") {
        // Unlocks the claim button after a failed ad, so that the player can try once more.
        if (qg::Button* claim = BtnAd.Get()) claim->SetInteractable(true);
        return;
    }
    GetRewards();
}

// ---- Saving a photo ----

void NewGameResult::OnDownloadScss(const std::string& way) {
    if (_clickPhotoId <= 0) return;
    // The gallery's save counter counts every save asked for, also one that then fails.
    Links().AddDownloadTimes();
    ToolUtil::Log("Download Suss!");
    // Started without waiting: the save may go on after this popup has closed.
    SaveAsync(_clickPhotoId, way).Forget();
}

// The id and the label are taken by value, so they live in the coroutine's own frame and stay
// valid across the co_await.
qg::Task<void> NewGameResult::SaveAsync(int id, std::string way) {
    // Runs on after the popup may have gone: it touches nothing of it.
    auto report = [way](bool ok) {
        GameConst::Messenger().SendEvent(EventName::SHOW_TOAST,
                                       ToolUtil::GetConfigLanStr(ok ? "Download successful" : "Download failed"));
        // A failed save shows its toast but sends no statistics event.
        if (!ok) return;
        IOSManager::Instance().SendBI("download_pic", {{"position", std::string("game_result")}, {"method", way}});
    };
    std::string path;
    try {
        auto lookup = V4PhotoLoader::DownloadFilePathAsync(id, "");
        path = co_await lookup;
    } catch (const std::exception& e) {
        // Nothing stored to save: that is a failed save, not a success.
        qg::Log::Warn(std::string("NewGameResult: no stored video to save: ") + e.what());
        report(false);
        co_return;
    }
    // The report goes along as a callback and carries its own copy of the label, so it does not
    // depend on this coroutine still running.
    ToolUtilMedia::DownloadPics(path, std::nullopt, std::to_string(id), "mp4", report);
}

// ---- Unlock notice ----

void NewGameResult::CheckOpenPass() {
    // Collects the features that have just opened, lights their icons and joins the icons' own
    // texts into one line. Without such a text the notice stays closed.
    GameObject* pass = GoPass.Get();
    if (!pass || !GameConst::gameConfig()) return;
    const int level = GameDataManager::Instance().GetGameLevel();
    std::string texts;
    for (const OpenSetItem& entry : GameConst::gameConfig()->OpenSet) {
        // A feature is announced on the level after the one it is set to: an entry with level 9
        // matches when the player stands at level 10.
        if (entry.level + 1 != level) continue;
        for (std::size_t i = 0; i < std::size(kPassFeatures); ++i) {
            // The position in kPassFeatures is also the position in icons, so the two lists have
            // to keep the same order.
            if (entry.enterName != kPassFeatures[i] || i >= icons.size() || !icons[i]) continue;
            icons[i]->SetActive(true);
            if (GameObject* txt = icons[i]->Find("txt"))
                if (auto* text = txt->GetComponent<qg::Text>()) texts += (texts.empty() ? "" : " ") + text->text();
        }
    }
    if (texts.empty()) return;
    SetText(passTips, texts + " " + ToolUtil::GetConfigLanStr("Function Unlocked"));
    pass->SetActive(true);
    pass->transform()->SetLocalScale({0, 0, 1});
    qg::DOScale(pass->transform(), 1.0f, 0.2f);
}

void NewGameResult::OnBtnGoClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePage();
}

void NewGameResult::OnBtnBackClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    GameObject* pass = GoPass.Get();
    if (!pass) return;
    Ref<NewGameResult> self(this);
    Ref<GameObject> passRef(pass);
    // Switches the notice off only once it has shrunk away, then plays the opening. The two Refs
    // are checked separately, since either object may be gone by the time the tween ends.
    qg::DOScale(pass->transform(), 0.0f, 0.2f).OnComplete([self, passRef] {
        if (GameObject* p = passRef.Get()) p->SetActive(false);
        if (NewGameResult* popup = self.Get()) popup->StartCoroutine(popup->OpeningSequence());
    });
}

// ---- Save panel ----

void NewGameResult::ShowDownLoadPhoto(int id) {
    GameObject* panel = GoDown.Get();
    // The panel opens only after a win and once the carousel tweens have set _isAniOver; before
    // that the cards are still moving.
    if (!panel || !GameLevelInfoManager::IsGameWin() || !_isAniOver) return;
    // The carousel rests while the panel is up, and OnBtnCloseDownClick starts it again.
    StopCarousel();
    // From here on the save buttons save this photo instead of the level's first one.
    _clickPhotoId = id;
    ToolUtilMedia::ShowPhotoCharacter(downImg.Get(), downVideo.Get(), downLoading.Get(), id, "v", false, false)
        .Forget();
    panel->SetActive(true);
    panel->transform()->SetLocalScale({0, 0, 1});
    qg::DOScale(panel->transform(), 1.0f, 0.2f);
    if (qg::Button* close = BtnCloseDown.Get()) {
        close->gameObject()->SetActive(true);
        close->gameObject()->transform()->SetLocalScale({0, 0, 1});
    }
    StartCoroutine(ShowCloseDownLater());
}

// Holds the close button at scale 0 for 1.2 s after the panel opens, then lets it grow in.
qg::Routine NewGameResult::ShowCloseDownLater() {
    co_await qg::WaitSeconds{1.2};
    if (qg::Button* close = BtnCloseDown.Get()) qg::DOScale(close->gameObject()->transform(), 1.0f, 0.35f);
}

void NewGameResult::OnBtnCloseDownClick() {
    GameObject* panel = GoDown.Get();
    if (!panel) return;
    Ref<NewGameResult> self(this);
    Ref<GameObject> panelRef(panel);
    // The carousel starts again only when the panel has finished shrinking, so the cards do not
    // turn behind it.
    qg::DOScale(panel->transform(), 0.0f, 0.2f).OnComplete([self, panelRef] {
        if (GameObject* p = panelRef.Get()) p->SetActive(false);
        if (NewGameResult* popup = self.Get()) popup->StartCarousel();
    });
}

// ---- Buttons ----

void NewGameResult::OnBtnAdClick() {
    // A false from OnButtonClick drops the tap, and the handlers below begin the same way. The
    // claim button then pays directly through GetRewards.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    GetRewards();
}

void NewGameResult::OnBtnNextLevelClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    GoToNextLevel();
}

void NewGameResult::OnBtnRestartClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    Restart();
}

void NewGameResult::OnBtnMainClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePage();
}

void NewGameResult::OnBtnSkipClick() {
    // Leaves for the lobby without paying the drawn rewards.
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    ClosePage();
}

void NewGameResult::OnBtnSettingClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (PopupManager* popups = GameConst::PopupMgr().Get()) popups->ShowPopup(UIConst::SettingPopup);
}

void NewGameResult::OnBtnDownloadClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    // WireButtons sends four buttons here, the two below the result and the two on the save panel,
    // so their saves carry the same label.
    OnDownloadScss("game_result_vip");
}

void NewGameResult::OnBtnNextClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    UpdateCarouselPosition((_currentCenterIndex + 1) % 3);
    // Restarts the wait, so that the next automatic turn comes a full interval after the tap and
    // not right behind it. A resting carousel is left at rest.
    if (_isCarouselRunning) {
        _carouselCoroutine.Stop();
        _carouselCoroutine = StartCoroutine(CarouselTimer());
    }
}

void NewGameResult::OnBtnPreClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    UpdateCarouselPosition((_currentCenterIndex + 2) % 3);
    if (_isCarouselRunning) {
        _carouselCoroutine.Stop();
        _carouselCoroutine = StartCoroutine(CarouselTimer());
    }
}

// ---- Destruction ----

void NewGameResult::OnDestroy() {
    // Coroutines and tweens are stopped before anything is released, so that none of them works on
    // a card that is being taken down.
    StopAllCoroutines();
    _isCarouselRunning = false;
    for (const auto* t : {&TransTop, &TransBottom, &TransCenter})
        if (Transform* transform = t->Get()) qg::DOKill(transform);
    if (qg::Image* backdrop = bg.Get()) qg::DOKill(backdrop);
    // Start does the registering, so a popup destroyed before it ran has nothing to take back. The
    // pairs of object and method have to match those given in Start.
    if (registered_) {
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_SETTING_BACK_LOBBY, {this, &NewGameResult::OnBackLobby});
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_RESTART_BY_AD,
                                             {this, &NewGameResult::OnRestartByAd});
        GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_RESULT_GET_COIN_BY_AD,
                                             {this, &NewGameResult::OnGetCoinByAd});
    }
    registered_ = false;
    ToolUtilMedia::VideoRelease(downVideo.Get());
    for (auto it = cards_.rbegin(); it != cards_.rend(); ++it) {
        GameObject* card = it->Get();
        if (!card) continue;
        // The card's video is released while the card still exists, because its player is looked
        // up through the card.
        if (GameObject* video = card->Find("Img/video")) ToolUtilMedia::VideoRelease(video->transform());
        GameObject::Destroy(card);
    }
    cards_.clear();
    _carouseGos.clear();
}
