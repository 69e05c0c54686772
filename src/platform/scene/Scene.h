#pragma once
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Ref.h"

#include <memory>
#include <utility>
#include <vector>

namespace qg {

class Behaviour;

// The one scene of the current loop: its root objects, the Start/Update order of behaviours
// and the deferred destruction at the end of every frame.
class Scene {
public:
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    static Scene& Current();

    const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
    // An active object by scene path ("PopupLayout/NewGameResult/BtnAd"), or null.
    GameObject* Find(std::string_view path, bool includeInactive = false) const;

    void SendApplicationPause(bool paused);
    void SendApplicationQuit();
    // Destroys every object now (children first), with their OnDisable/OnDestroy.
    void Clear();

    std::size_t BehaviourCount() const { return behaviours_.size(); }

    // Something visible changed in a way nothing can bound: the next frame redraws the whole
    // output. Cheap enough for every setter; main loop only.
    static void MarkDirty() {
        dirty_ = true;
        redrawAll_ = true;
    }
    // Something visible changed (a transform, a graphic, the tree) that the UI renderer finds
    // by itself when it compares what it is about to draw with what it drew: the next frame
    // redraws only where things differ. Main loop only.
    static void MarkChanged() { dirty_ = true; }
    static bool IsDirty() { return dirty_; }
    static bool ConsumeDirty() { return std::exchange(dirty_, false); }
    // Whether MarkDirty was called since the last call.
    static bool ConsumeRedrawAll() { return std::exchange(redrawAll_, false); }

private:
    friend class GameObject;
    friend class Behaviour;
    void AddRoot(std::unique_ptr<GameObject> object, int index = -1);
    std::unique_ptr<GameObject> TakeRoot(GameObject* object);
    void Register(Behaviour* behaviour);
    void RequestDestroy(GameObject* object);
    void RequestDestroy(Component* component);
    void RunUpdate();
    void RunDestroy();

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Ref<Behaviour>> behaviours_;  // in order of first enable
    std::vector<Ref<GameObject>> pendingObjects_;
    std::vector<Ref<Component>> pendingComponents_;
    static inline bool dirty_ = true;
    static inline bool redrawAll_ = true;
    Loop::HookId updateHook_ = 0;
    Loop::HookId destroyHook_ = 0;
};

} // namespace qg
