/*
 * Plays groups of picture pieces one group at a time and then opens the board page. Start records
 * where the pieces rest, hides them and starts one coroutine, which awaits show, hold and hide for
 * a group before it takes the next. Show and hide start one tween sequence per piece, staggered,
 * and wait for them to end. Skip stops the coroutines and tweens and takes the same exit,
 * OnClosePage, where ended_ lets the ending run once. The resting places must be recorded before
 * anything moves, since both directions are computed from them.
 */
#include "screens/UIShowMovie.h"

#include "app/ButtonHelper.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "content/GameLevelManager.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/scene/FieldVisitor.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/TweenShortcuts.h"

#include <cmath>

using qg::Ref;

namespace {

// An angle brought into [0, 360).
float Wrap360(float degrees) {
    // fmod keeps the sign of its first argument, so -10 stays -10 and is lifted to 350, while 370
    // becomes 10.
    float a = std::fmod(degrees, 360.0f);
    return a < 0 ? a + 360.0f : a;
}

} // namespace

void UIShowMovie::Reflect(qg::FieldVisitor& v) {
    PopupBase::Reflect(v);
    v.Component("BtnSkip", BtnSkip);
    // The template's key is puzzleGroups, but the objects land in groupObjects;
    // InitializePuzzleGroups builds the puzzleGroups member from them.
    v.ObjectList("puzzleGroups", groupObjects);
    v.Field("delayBetweenGroups", delayBetweenGroups);
    v.Field("animationDuration", animationDuration);
    v.Field("delayBetweenPieces", delayBetweenPieces);
    v.Enum("easeType", easeType,
           {{"Linear", static_cast<int>(qg::Ease::Linear)}, {"OutQuad", static_cast<int>(qg::Ease::OutQuad)},
            {"OutCubic", static_cast<int>(qg::Ease::OutCubic)}, {"OutBack", static_cast<int>(qg::Ease::OutBack)},
            {"OutElastic", static_cast<int>(qg::Ease::OutElastic)}, {"OutBounce", static_cast<int>(qg::Ease::OutBounce)}});
    v.Field("useScaleAnimation", useScaleAnimation);
    v.Field("useRotationAnimation", useRotationAnimation);
    v.Field("maxRotationAngle", maxRotationAngle);
}

void UIShowMovie::Start() {
    if (qg::Button* skip = BtnSkip.Get()) {
        Ref<UIShowMovie> self(this);
        skip->onClick.AddListener([self] {
            if (UIShowMovie* popup = self.Get()) popup->OnBtnSkipClick();
        });
    }
    // The order matters: places are read while the pieces still stand where the template puts
    // them, then the pieces are hidden, then the sequence starts.
    InitializePuzzleGroups();
    ResetAllPuzzles();
    PlaySequenceAnimation();
}

void UIShowMovie::InitializePuzzleGroups() {
    puzzleGroups.clear();
    for (const Ref<qg::GameObject>& object : groupObjects) {
        PuzzleGroup group;
        qg::GameObject* root = object.Get();
        // An unresolved object is left out, so a group's index counts the groups kept, not the
        // entries in the template.
        if (!root) continue;
        group.groupName = root->name();
        for (int i = 0; i < root->transform()->childCount(); ++i) {
            auto* piece = root->transform()->GetChild(i)->gameObject()->GetComponent<qg::Image>();
            // A child without an image is stored as an empty ref with placeholder values, so index
            // i means the same piece in all four vectors.
            group.puzzlePieces.emplace_back(piece);
            if (!piece) {
                group.originalPositions.push_back({});
                group.originalScales.push_back({1, 1, 1});
                group.originalRotations.push_back(0);
                continue;
            }
            qg::RectTransform* rect = piece->rectTransform();
            const qg::Vec2 at = rect->anchoredPosition();
            group.originalPositions.push_back({at.x, at.y, 0});
            group.originalScales.push_back(rect->localScale());
            group.originalRotations.push_back(rect->rotationZ());
        }
        puzzleGroups.push_back(std::move(group));
    }
}

void UIShowMovie::ResetPuzzleGroup(PuzzleGroup& group) {
    for (const Ref<qg::Image>& ref : group.puzzlePieces) {
        qg::Image* piece = ref.Get();
        if (!piece) continue;
        // Only visibility is reset here. Position, scale and tilt may stay where a tween left
        // them, because AnimatePieceShow sets its own start values for whatever it animates.
        piece->gameObject()->SetActive(false);
        piece->SetAlpha(0);
    }
}

void UIShowMovie::ResetAllPuzzles() {
    for (PuzzleGroup& group : puzzleGroups) ResetPuzzleGroup(group);
    currentGroupIndex = 0;
}

void UIShowMovie::PlaySequenceAnimation() {
    // SequenceRoutine raises isAnimating, and its end or a skip lowers it; a call in between
    // starts nothing.
    if (isAnimating) return;
    StartCoroutine(SequenceRoutine());
}

qg::Routine UIShowMovie::SequenceRoutine() {
    currentGroupIndex = 0;
    isAnimating = true;
    // With no groups the loop is passed over, and the story is marked as played and closed
    // straight away.
    while (currentGroupIndex < static_cast<int>(puzzleGroups.size())) {
        co_await PlayGroupAnimation(currentGroupIndex);
        ++currentGroupIndex;
        co_await qg::WaitSeconds{delayBetweenGroups};
    }
    isAnimating = false;
    GameDataManager::Instance().SetShowGameMovie();
    OnClosePage();
}

qg::Routine UIShowMovie::PlayGroupAnimation(int index) {
    // The index must be below the number of groups; the loop in SequenceRoutine ensures it.
    ResetPuzzleGroup(puzzleGroups[static_cast<std::size_t>(index)]);
    co_await ShowGroupAnimation(index);
    // The hold starts after the last piece has settled, because the show waits for its tweens; by
    // default it lasts 1.3 s.
    co_await qg::WaitSeconds{animationDuration};
    co_await HideGroupAnimation(index);
}

// Waits for the sequences one by one. They run side by side, so the total is the time until the
// last one ends, not their sum. The vector is taken by value so that the coroutine owns it across
// its suspensions.
qg::Routine UIShowMovie::WaitFor(std::vector<qg::SequenceRef> tweens) {
    for (const qg::SequenceRef& tween : tweens)
        if (tween.IsActive()) co_await tween.Completion();
}

qg::Routine UIShowMovie::ShowGroupAnimation(int index) {
    std::vector<qg::SequenceRef> kept;
    const std::size_t count = puzzleGroups[static_cast<std::size_t>(index)].puzzlePieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Looked up again in each round, so no reference into puzzleGroups is held across a wait.
        PuzzleGroup& group = puzzleGroups[static_cast<std::size_t>(index)];
        if (qg::Image* piece = group.puzzlePieces[i].Get()) {
            kept.push_back(AnimatePieceShow(piece, group, i));
            // With the defaults and three pieces, the pieces start at 0, 0.9 and 1.8 s. The delay
            // after the third ends at 2.7 s, and WaitFor then covers the rest of its flight, up to
            // 3.1 s.
            co_await qg::WaitSeconds{delayBetweenPieces};
        }
    }
    co_await WaitFor(std::move(kept));
}

qg::Routine UIShowMovie::HideGroupAnimation(int index) {
    std::vector<qg::SequenceRef> kept;
    const std::size_t count = puzzleGroups[static_cast<std::size_t>(index)].puzzlePieces.size();
    for (std::size_t i = 0; i < count; ++i) {
        PuzzleGroup& group = puzzleGroups[static_cast<std::size_t>(index)];
        if (qg::Image* piece = group.puzzlePieces[i].Get()) {
            kept.push_back(AnimatePieceHide(piece, group, i));
            // No delay follows the last piece, so the final wait begins at once.
            if (i + 1 < count) co_await qg::WaitSeconds{delayBetweenPieces};
        }
    }
    co_await WaitFor(std::move(kept));
}

qg::SequenceRef UIShowMovie::AnimatePieceShow(qg::Image* piece, const PuzzleGroup& group, std::size_t index) {
    qg::RectTransform* rect = piece->rectTransform();
    const qg::Vec3 p = group.originalPositions[index];
    const qg::Vec3 s = group.originalScales[index];
    const float r = group.originalRotations[index];
    piece->gameObject()->SetActive(true);
    const float dx = qg::Random::Range(-500.0f, 500.0f);
    const float dy = qg::Random::Range(-300.0f, 300.0f);
    // The start state is set before the tweens are made: up to 500 units sideways and 300
    // vertically from the resting place, transparent, and shrunk and tilted if those options are
    // on.
    rect->SetAnchoredPosition({p.x + dx, p.y + dy});
    piece->SetAlpha(0);
    if (useScaleAnimation) rect->SetLocalScale({0, 0, 0});
    if (useRotationAnimation) rect->SetRotationZ(r + qg::Random::Range(-maxRotationAngle, maxRotationAngle));

    qg::SequenceRef tweens = qg::Tweens::Sequence();
    tweens.Join(qg::DOAnchorPos(rect, {p.x, p.y}, animationDuration).SetEase(easeType));
    // The fade takes 0.7 of the flight, 0.91 s of the default 1.3 s, so the piece is opaque before
    // it lands.
    tweens.Join(qg::DOFade(piece, 1, animationDuration * 0.7f));
    if (useScaleAnimation) tweens.Join(qg::DOScale(rect, s, animationDuration).SetEase(qg::Ease::OutBack));
    if (useRotationAnimation) tweens.Join(qg::DORotateZ(rect, Wrap360(r), animationDuration).SetEase(qg::Ease::OutCubic));
    tweens.SetLink(piece->LifeToken(), piece);
    return tweens;
}

qg::SequenceRef UIShowMovie::AnimatePieceHide(qg::Image* piece, const PuzzleGroup& group, std::size_t index) {
    qg::RectTransform* rect = piece->rectTransform();
    const qg::Vec3 p = group.originalPositions[index];
    const float r = group.originalRotations[index];
    // The exit offset is drawn anew, so a piece need not leave the way it came.
    const float dx = qg::Random::Range(-500.0f, 500.0f);
    const float dy = qg::Random::Range(-300.0f, 300.0f);

    qg::SequenceRef tweens = qg::Tweens::Sequence();
    tweens.Join(qg::DOAnchorPos(rect, {p.x + dx, p.y + dy}, animationDuration).SetEase(qg::Ease::InBack));
    tweens.Join(qg::DOFade(piece, 0, animationDuration * 0.5f));
    if (useScaleAnimation) tweens.Join(qg::DOScale(rect, 0.0f, animationDuration).SetEase(qg::Ease::InBack));
    if (useRotationAnimation) {
        const float a = qg::Random::Range(-maxRotationAngle, maxRotationAngle);
        tweens.Join(qg::DORotateZ(rect, Wrap360(r) + a, animationDuration).SetEase(qg::Ease::InCubic));
    }
    Ref<qg::GameObject> object(piece->gameObject());
    // The object is switched off only when the whole sequence completes. The callback holds a Ref,
    // so an object that is gone by then is left alone.
    tweens.OnComplete([object] {
        if (qg::GameObject* o = object.Get()) o->SetActive(false);
    });
    tweens.SetLink(piece->LifeToken(), piece);
    return tweens;
}

void UIShowMovie::KillPieceTweens() {
    for (PuzzleGroup& group : puzzleGroups)
        for (const Ref<qg::Image>& ref : group.puzzlePieces)
            if (qg::Image* piece = ref.Get()) {
                // Besides the sequence, the image and its transform are separate tween targets;
                // one left running would go on changing a piece after the skip has reset it.
                qg::Tweens::Kill(piece);
                qg::DOKill(piece);
                qg::DOKill(piece->transform());
            }
}

void UIShowMovie::OnBtnSkipClick() {
    if (!ButtonHelper::Instance().OnButtonClick("btn_click", true)) return;
    if (ended_) return;
    GameDataManager::Instance().SetShowGameMovie();
    // The coroutines stop before the tweens are killed and the pieces reset; otherwise the
    // sequence could start another piece in between.
    StopAllCoroutines();
    KillPieceTweens();
    isAnimating = false;
    ResetAllPuzzles();
    OnClosePage();
}

void UIShowMovie::OnClosePage() {
    if (ended_) return;
    // Raised before the page changes, so a skip and the natural end cannot both open the board.
    ended_ = true;
    GameDataManager::GameType() = LevelType::Normal;
    // The level type and photo are chosen before ShowPage, so they are in place when the board
    // page opens.
    GameLevelManager::Instance().SelectBgPhotoItem = GameLevelManager::LastLevelPhotoItem();
    if (PageManager* pages = GameConst::PageMgr().Get()) pages->ShowPage(UIConst::GamePage);
    else qg::Log::Error("UIShowMovie: no page manager to open the board");
    Close(kPopupName, 0);
}

void UIShowMovie::Close(std::string popupName, std::uint32_t messageId) {
    PopupBase::Close(popupName, messageId);
    if (qg::GameObject* panel = content.Get())
        if (auto* image = panel->GetComponent<qg::Image>()) qg::DOFade(image, 0, 0.3f);
    if (qg::Image* backdrop = bg.Get()) qg::DOFade(backdrop, 0, 0.3f);
    // The popup goes now: the slide and the fades do not outlive it.
    if (PopupManager* popups = GameConst::PopupMgr().Get()) popups->ClosePopup(popupName);
    // Reads only the parameter and nothing of the popup, whose removal has already been requested.
    GameConst::Messenger().SendEvent(messageId);
}
