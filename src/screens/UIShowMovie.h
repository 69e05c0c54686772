#pragma once
#include "app/PopupBase.h"
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"
#include "platform/tween/Ease.h"
#include "platform/tween/SequenceRef.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qg {
class Button;
class FieldVisitor;
class GameObject;
class Image;
} // namespace qg

// The popup "UIShowMovie", the first-run story: groups of picture pieces that fly in one after
// another from random offsets and tilts, hold, and fly out again; then the next group follows.
// When the last group has gone, or the player taps Skip, the story is marked as played and the
// board page "GamePage" replaces the lobby directly with the saved main-line level.
//
// The template lists the groups (`puzzleGroups`, objects whose child images are the pieces, in
// order; the object's name is the group's name); a piece comes to rest where the template puts
// it. Rotations are about z only: the scene is flat. Main loop only.
class UIShowMovie : public PopupBase {
public:
    static constexpr const char* kPopupName = "UIShowMovie";

    struct PuzzleGroup {
        std::string groupName;
        std::vector<qg::Ref<qg::Image>> puzzlePieces;
        // Recorded when the popup starts, parallel to puzzlePieces.
        std::vector<qg::Vec3> originalPositions;  // anchored position (x, y, 0)
        std::vector<qg::Vec3> originalScales;
        std::vector<float> originalRotations;     // degrees about z, in the world
    };

    const char* TypeName() const override { return "UIShowMovie"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    qg::Ref<qg::Button> BtnSkip;
    std::vector<qg::Ref<qg::GameObject>> groupObjects;
    float delayBetweenGroups = 0.2f;
    float animationDuration = 1.3f;
    float delayBetweenPieces = 0.9f;
    qg::Ease easeType = qg::Ease::OutBack;
    bool useScaleAnimation = true;
    bool useRotationAnimation = true;
    float maxRotationAngle = 15;

    // ---- State ----
    std::vector<PuzzleGroup> puzzleGroups;
    bool isAnimating = false;
    int currentGroupIndex = 0;

    void PlaySequenceAnimation();
    void InitializePuzzleGroups();
    void ResetAllPuzzles();
    void ResetPuzzleGroup(PuzzleGroup& group);
    qg::SequenceRef AnimatePieceShow(qg::Image* piece, const PuzzleGroup& group, std::size_t index);
    qg::SequenceRef AnimatePieceHide(qg::Image* piece, const PuzzleGroup& group, std::size_t index);
    void OnBtnSkipClick();
    void OnClosePage();
    // The base slide-out, the fades of the panel and backdrop, and the popup removed at once.
    void Close(std::string popupName, std::uint32_t messageId) override;

private:
    qg::Routine SequenceRoutine();
    qg::Routine PlayGroupAnimation(int index);
    qg::Routine ShowGroupAnimation(int index);
    qg::Routine HideGroupAnimation(int index);
    static qg::Routine WaitFor(std::vector<qg::SequenceRef> tweens);
    void KillPieceTweens();

    bool ended_ = false;
};
