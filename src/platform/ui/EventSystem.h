#pragma once
#include "platform/core/Event.h"
#include "platform/core/Math.h"
#include "platform/scene/Ref.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg {

class GameObject;
class InputField;
class ScrollRect;
class Selectable;
class Slider;

// Keys the UI itself reacts to; the platform layer maps its key codes to these.
enum class UiKey { Backspace, Enter, Escape };

// The pointer input of the UI, one per loop (Loop::Current()->Service<EventSystem>()).
// Positions are canvas coordinates: origin at the centre, y up, in canvas units.
//
// A press goes to what Raycast finds there. From the object hit, the nearest button, toggle
// or input field at or above it takes the click (when it is not interactable it swallows
// the click), and the nearest slider or scroll view takes the drag. A click is a press and a
// release on the same handler with the pointer kept within dragThreshold of where it went
// down; going further starts a drag instead (a scroll view follows the pointer from then on,
// a slider follows it from the press).
//
// Input from outside (the window's pointer and keys, the automation driver's clicks and taps)
// is queued and reaches the UI in the frame's Update step, after the Start of the behaviours
// that became active and before any Update, as an event system that is itself a behaviour
// would: a page that appeared has wired its buttons in Start by the time a press reaches it.
// The queue is delivered by the Update of a behaviour on the scene object "EventSystem", which
// the engine makes before anything else so that it updates first. The direct calls below
// (PointerDown, Click, ...) act at once; tests that build UI by hand use them.
class EventSystem {
public:
    EventSystem() = default;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The current loop's event system (made on first use), or null without a loop.
    static EventSystem* Current();

    void PointerDown(Vec2 position, int pointerId = 0);
    void PointerMove(Vec2 position, int pointerId = 0);
    void PointerUp(Vec2 position, int pointerId = 0);
    // `delta` in wheel steps; positive y is the wheel turned away from the user.
    void Scroll(Vec2 position, Vec2 delta);
    // Typed text (UTF-8) and keys for the focused input field.
    void TextInput(std::string_view utf8);
    void KeyDown(UiKey key);

    // The topmost object under `position` that takes the pointer: canvases front to back,
    // later siblings before earlier ones and children before their parent; an active,
    // enabled Graphic with raycastTarget whose IsRaycastLocationValid holds, inside every
    // enabled RectMask2D and Mask above it, and under no CanvasGroup that does not block
    // raycasts. Null when nothing does.
    GameObject* Raycast(Vec2 position) const;
    // For the automation driver: a press and release at the centre of `target`'s world rect,
    // through the same hit test. False (with the reason in `why`, else in the log) when the
    // target is inactive, covered, clipped, or its handler is not interactable; then nothing
    // is sent.
    bool Click(GameObject* target, std::string* why = nullptr);
    // The same checks as Click, made now; the press and release are queued (see Queue).
    bool QueueClick(GameObject* target, std::string* why = nullptr);

    // Queues input for the next delivery; input queued during a delivery waits for the next
    // frame's. Makes the delivering object when there is none (see MakeDriver).
    void Queue(std::function<void(EventSystem&)> input);
    // Delivers the queued input in the order queued.
    void DeliverQueued();
    std::size_t QueuedCount() const { return queued_.size(); }
    // Makes the scene object "EventSystem" whose behaviour delivers the queue every frame,
    // unless it exists. It updates in the order behaviours were first enabled, so the engine
    // makes it first; made again later (after the scene was cleared), it still delivers after
    // every Start of the frame.
    void MakeDriver();

    // Whether the pointer's last position is over something that takes the pointer.
    bool IsPointerOverGameObject(int pointerId = 0) const;

    // The input field being edited. InputField::ActivateInputField and DeactivateInputField
    // keep it; setting another one here ends the current edit.
    InputField* focusedField() const;
    void SetFocusedField(InputField* field);

    // Every press, wherever it lands and before it is handled (for screens that react to any tap).
    Event<Vec2> onPointerDown;
    float dragThreshold = 10;

private:
    struct Handlers {
        Selectable* click = nullptr;    // nearest click handler
        Selectable* press = nullptr;    // nearest selectable (shows the pressed state)
        ScrollRect* scroll = nullptr;   // nearest drag handler, when a scroll view
        Slider* slider = nullptr;       // nearest drag handler, when a slider
    };
    struct Pointer {
        bool down = false;
        Vec2 pressPosition{};
        Vec2 position{};
        bool moved = false;  // went beyond the drag threshold
        bool dragging = false;
        Ref<Selectable> click;
        Ref<Selectable> press;
        Ref<ScrollRect> scroll;
        Ref<Slider> slider;
    };
    static Handlers HandlersFor(GameObject* hit);
    // Where Click presses `target`, or none with the reason.
    std::optional<Vec2> ClickPoint(GameObject* target, std::string* why) const;
    void Release(Pointer& p, Vec2 position, bool allowClick);

    std::map<int, Pointer> pointers_;
    Ref<InputField> focused_;
    std::vector<std::function<void(EventSystem&)>> queued_;
    Ref<GameObject> driver_;
};

} // namespace qg
