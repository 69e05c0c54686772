/*
 * Routes pointer, wheel, text and key input to UI components. A press is hit-tested by Raycast,
 * HandlersFor picks the receivers from the hit object upwards, and the Pointer record keeps them
 * until Release, so moves go to the receivers of the press and not to what lies underneath.
 * Outside input waits in a queue that the driver behaviour empties from its Update. Automation
 * clicks pass ClickPoint's checks first and then use the same press and release path.
 */
#include "platform/ui/EventSystem.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/InputField.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/Slider.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace qg {
namespace {

// The automation driver's clicks use a pointer of their own, so they never disturb a real one.
constexpr int kAutomationPointer = -1;

// A disabled mask does not clip.
bool Clips(const Component* c) {
    if (auto* m = dynamic_cast<const RectMask2D*>(c)) return m->enabled();
    if (auto* m = dynamic_cast<const Mask*>(c)) return m->enabled();
    return false;
}

// Depth-first search for the frontmost hit. `blocked` carries the raycast state of the canvas
// groups above; checking activeSelf is enough because an inactive parent has already ended the
// descent.
GameObject* RaycastIn(GameObject* o, Vec2 position, bool blocked) {
    if (!o->Alive() || !o->activeSelf()) return nullptr;
    for (auto* group : o->GetComponents<CanvasGroup>()) {
        if (!group->enabled()) continue;
        // A group that ignores its parents replaces the inherited state; another one can only add
        // blocking. With a blocking-off parent, a child group that ignores parents and has
        // blocksRaycasts true becomes hittable again.
        blocked = group->ignoreParentGroups ? !group->blocksRaycasts : (blocked || !group->blocksRaycasts);
    }
    // A point outside a clipping rect rules out the whole subtree, including the object's own
    // graphics.
    for (auto& c : o->components())
        if (c->Alive() && Clips(c.get()) && !o->transform()->ContainsWorldPoint(position)) return nullptr;
    auto& kids = o->children();
    // Later siblings are drawn on top, so the children are tried from last to first, and all of
    // them before this object's own graphics.
    for (std::size_t i = kids.size(); i-- > 0;)
        if (GameObject* hit = RaycastIn(kids[i].get(), position, blocked)) return hit;
    // Tested only after the children, since a group further down may have lifted the block.
    if (blocked) return nullptr;
    for (auto* g : o->GetComponents<Graphic>())
        if (g->enabled() && g->raycastTarget && g->IsRaycastLocationValid(position)) return o;
    return nullptr;
}

bool IsSelfOrBelow(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

// Delivers the queued input of the loop's event system in its Update.
class EventSystemDriver final : public Behaviour {
public:
    const char* TypeName() const override { return "EventSystem"; }
    void Update() override {
        // FindService is used so that an update does not create an event system when the loop has
        // none.
        if (Loop* loop = Loop::Current())
            if (EventSystem* events = loop->FindService<EventSystem>()) events->DeliverQueued();
    }
};

std::string Point(Vec2 p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "(%.1f, %.1f)", static_cast<double>(p.x), static_cast<double>(p.y));
    return buf;
}

} // namespace

EventSystem* EventSystem::Current() {
    Loop* loop = Loop::Current();
    return loop ? &loop->Service<EventSystem>() : nullptr;
}

GameObject* EventSystem::Raycast(Vec2 position) const {
    auto roots = Canvas::RootsInDrawOrder();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
        if (GameObject* hit = RaycastIn(*it, position, false)) return hit;
    return nullptr;
}

// Each slot keeps the first match on the way up. For a label inside a button inside a scroll view,
// press and click are the button and scroll is the view.
EventSystem::Handlers EventSystem::HandlersFor(GameObject* hit) {
    Handlers h;
    for (GameObject* o = hit; o; o = o->parent()) {
        for (auto& owned : o->components()) {
            Component* c = owned.get();
            if (!c->Alive()) continue;
            if (auto* s = dynamic_cast<Selectable*>(c)) {
                // A disabled selectable is passed over and an ancestor may take its place. One
                // that is merely not interactable still fills the slot, which is how it swallows
                // the click.
                if (!s->enabled()) continue;
                if (!h.press) h.press = s;
                if (!h.click && s->IsClickHandler()) h.click = s;
                // Slider and scroll exclude each other: whichever is met first takes the drag.
                if (auto* slider = dynamic_cast<Slider*>(s); slider && !h.slider && !h.scroll) h.slider = slider;
            } else if (auto* scroll = dynamic_cast<ScrollRect*>(c)) {
                if (scroll->enabled() && !h.slider && !h.scroll) h.scroll = scroll;
            }
        }
    }
    return h;
}

void EventSystem::PointerDown(Vec2 position, int pointerId) {
    // References into a std::map survive later insertions, so p stays valid if a handler brings in
    // a new pointer id.
    Pointer& p = pointers_[pointerId];
    if (p.down) Release(p, p.position, false);  // a second press without a release
    Handlers h = HandlersFor(Raycast(position));
    // A press anywhere but on the field being edited ends the edit.
    if (InputField* field = focused_.Get(); field && h.click != field) field->DeactivateInputField();
    // Clears the moved and dragging flags of the previous press.
    p = Pointer{};
    p.down = true;
    p.pressPosition = p.position = position;
    p.click.Reset(h.click);
    p.press.Reset(h.press);
    p.scroll.Reset(h.scroll);
    p.slider.Reset(h.slider);
    if (ScrollRect* scroll = p.scroll.Get()) scroll->OnInitializePotentialDrag();
    if (Selectable* press = p.press.Get()) press->OnPointerDown(position);
    onPointerDown.Invoke(position);
}

void EventSystem::PointerMove(Vec2 position, int pointerId) {
    Pointer& p = pointers_[pointerId];
    // Recorded even while the pointer is up, because IsPointerOverGameObject tests this position.
    p.position = position;
    if (!p.down) return;
    if (!p.moved) {
        Vec2 d = position - p.pressPosition;
        // With the default threshold of 10, a move from (0, 0) to (6, 8) is exactly 10 and still a
        // click, while (7, 8) is about 10.6 and a drag. Once set, moved stays set until the next
        // press, even if the pointer returns.
        if (std::hypot(d.x, d.y) > dragThreshold) {
            p.moved = true;  // no click any more
            if (ScrollRect* scroll = p.scroll.Get(); scroll && scroll->isActiveAndEnabled()) {
                // From the press point, so that the content stays under the finger.
                scroll->OnBeginDrag(p.pressPosition);
                p.dragging = true;
            }
        }
    }
    // The move that crosses the threshold therefore sends both OnBeginDrag and OnDrag.
    if (p.dragging)
        if (ScrollRect* scroll = p.scroll.Get()) scroll->OnDrag(position);
    // A slider follows every move of the press, without waiting for the threshold.
    if (Slider* slider = p.slider.Get()) slider->OnDrag(position);
}

void EventSystem::PointerUp(Vec2 position, int pointerId) {
    Pointer& p = pointers_[pointerId];
    p.position = position;
    if (!p.down) return;
    Release(p, position, true);
}

// Ends a press. The receivers are read out and the record cleared before any callback runs, so a
// handler that sends pointer input finds this pointer already up. The pressed selectable gets
// OnPointerUp even after a drag, but a click needs allowClick and no drag.
void EventSystem::Release(Pointer& p, Vec2 position, bool allowClick) {
    p.down = false;
    Selectable* press = p.press.Get();
    ScrollRect* scroll = p.dragging ? p.scroll.Get() : nullptr;
    Selectable* click = allowClick && !p.moved ? p.click.Get() : nullptr;
    p.press.Reset();
    p.click.Reset();
    p.scroll.Reset();
    p.slider.Reset();
    p.dragging = false;
    if (press) press->OnPointerUp(position);
    if (scroll) scroll->OnEndDrag(position);
    // The release must land on the handler the press went to.
    if (click && HandlersFor(Raycast(position)).click == click) click->OnPointerClick();
}

void EventSystem::Scroll(Vec2 position, Vec2 delta) {
    // The nearest enabled scroll view at or above the hit object takes the wheel, and the search
    // stops there.
    for (GameObject* o = Raycast(position); o; o = o->parent()) {
        for (auto* scroll : o->GetComponents<ScrollRect>()) {
            if (!scroll->enabled()) continue;
            scroll->OnScroll(delta);
            return;
        }
    }
}

void EventSystem::TextInput(std::string_view utf8) {
    if (InputField* field = focused_.Get()) field->AppendText(utf8);
}

void EventSystem::KeyDown(UiKey key) {
    InputField* field = focused_.Get();
    if (!field) return;
    switch (key) {
    case UiKey::Backspace: field->Backspace(); break;
    case UiKey::Enter:
    case UiKey::Escape: field->DeactivateInputField(); break;
    }
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // A pointer id that has never been seen is over nothing.
    return it != pointers_.end() && Raycast(it->second.position) != nullptr;
}

InputField* EventSystem::focusedField() const { return focused_.Get(); }

void EventSystem::SetFocusedField(InputField* field) {
    InputField* current = focused_.Get();
    if (current == field) return;
    // The new field is stored before the old one is deactivated, so focusedField already returns
    // the new one during that call.
    focused_.Reset(field);
    if (current && current->isFocused()) current->DeactivateInputField();
}

std::optional<Vec2> EventSystem::ClickPoint(GameObject* target, std::string* why) const {
    std::string name = target && target->Alive() ? target->Path() : std::string("(none)");
    auto refuse = [&](const std::string& reason) -> std::optional<Vec2> {
        // The reason goes to the caller when `why` is given, otherwise to the log.
        if (why) *why = reason;
        else Log::Warn("click on " + name + " not received: " + reason);
        return std::nullopt;
    };
    if (!target || !target->Alive()) return refuse("no such object");
    if (!target->activeInHierarchy()) return refuse("it is not active");
    Vec2 centre = target->transform()->WorldRect().center();
    GameObject* hit = Raycast(centre);
    if (!hit) return refuse("nothing at " + Point(centre) + " takes the pointer (hidden, clipped or no raycast target)");
    Handlers got = HandlersFor(hit);
    Handlers own = HandlersFor(target);
    // Hitting a button's label counts as reaching the button, and so does hitting another part
    // that shares the target's click handler. The null test keeps two objects without any handler
    // from matching.
    bool reached = IsSelfOrBelow(hit, target) || (got.click && got.click == own.click);
    if (!reached) return refuse("covered by " + hit->Path() + " at " + Point(centre));
    if (got.click && !got.click->IsInteractable()) return refuse(got.click->gameObject()->Path() + " is not interactable");
    return centre;
}

// True means that the press and release were sent, not that a handler reacted.
bool EventSystem::Click(GameObject* target, std::string* why) {
    std::optional<Vec2> centre = ClickPoint(target, why);
    if (!centre) return false;
    PointerDown(*centre, kAutomationPointer);
    PointerUp(*centre, kAutomationPointer);
    return true;
}

bool EventSystem::QueueClick(GameObject* target, std::string* why) {
    std::optional<Vec2> centre = ClickPoint(target, why);
    if (!centre) return false;
    const Vec2 at = *centre;
    // Only the point is captured, so delivery runs a fresh hit test and the click goes to whatever
    // is there by then.
    Queue([at](EventSystem& events) {
        events.PointerDown(at, kAutomationPointer);
        events.PointerUp(at, kAutomationPointer);
    });
    return true;
}

void EventSystem::Queue(std::function<void(EventSystem&)> input) {
    MakeDriver();
    queued_.push_back(std::move(input));
}

void EventSystem::DeliverQueued() {
    // The queue is swapped out first: input queued by a handler lands in the new vector and does
    // not disturb this loop.
    auto batch = std::exchange(queued_, {});
    for (auto& input : batch) input(*this);
}

void EventSystem::MakeDriver() {
    if (driver_) return;
    GameObject* object = GameObject::Create("EventSystem");
    object->AddComponent<EventSystemDriver>();
    // Keeps the driver across scene loads.
    object->DontDestroyOnLoad();
    driver_.Reset(object);
}

} // namespace qg
