#pragma once
#include "platform/core/Math.h"
#include "platform/core/Routine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <string>

namespace qg {
class FieldVisitor;
class GameObject;
class Transform;
} // namespace qg

// A decoration: every `dropInterval` seconds drops two or three spinning flowers (copies of
// two flower templates, tagged "Flower") from just below the top of `transParent` down to one
// screen height below its origin, each fall lasting `dropInterval` seconds, and destroys each
// flower at the end of its fall. It runs for as long as it lives; its flowers go with
// `transParent`. The parent is expected to span the screen width around its origin.
//
// The screen is the UI's: the size of the root canvas above `transParent` in canvas units
// (the window's size in pixels only when there is no canvas above it). Main loop only.
class FlowerDropper : public qg::Behaviour {
public:
    const char* TypeName() const override { return "FlowerDropper"; }
    void Reflect(qg::FieldVisitor& v) override;
    void Start() override;

    // ---- Template fields ----
    // Names of the two flower templates.
    std::string flower1Prefab, flower2Prefab;
    qg::Ref<qg::Transform> transParent;
    // Seconds between two batches, and the time one flower takes to fall.
    float dropInterval = 30;

    // The endless drop routine.
    qg::Routine DropFlowers();
    // The fall of one flower, then its end.
    qg::Routine Fall(qg::Ref<qg::GameObject> flower);

    // The screen in the units of `transParent`'s canvas.
    qg::Vec2 ScreenSize() const;

private:
    void DropOne();
};
