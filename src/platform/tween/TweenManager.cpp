/*
 * Steps a loop's tweens from a hook in its Tweens phase. Add puts nodes at the end of one list,
 * Step advances the playable ones, and Compact then drops those that died or moved into a
 * sequence. Kill and KillAll end nodes but leave them in the list, so their removal and Release
 * wait for the next Compact.
 */
#include "platform/tween/TweenManager.h"

#include "platform/core/Log.h"
#include "platform/core/Time.h"

#include <exception>
#include <string>

namespace qg {

TweenManager::TweenManager() : loop_(Loop::Current()) {
    if (loop_) hook_ = loop_->AddHook(FramePhase::Tweens, [this] { Step(); });
}

TweenManager::~TweenManager() {
    // The hook captures this, so it has to go first. The list is then emptied before the nodes are
    // released, so code run by a Release meets an empty list.
    if (loop_) loop_->RemoveHook(hook_);
    auto nodes = std::move(nodes_);
    nodes_.clear();
    for (auto& n : nodes)
        if (!n->Nested()) n->Release();
}

TweenManager* TweenManager::Current() {
    Loop* loop = Loop::Current();
    return loop ? &loop->Service<TweenManager>() : nullptr;
}

TweenManager* TweenManager::Find() {
    Loop* loop = Loop::Current();
    return loop ? loop->FindService<TweenManager>() : nullptr;
}

void TweenManager::Add(std::shared_ptr<TweenNode> node) { nodes_.push_back(std::move(node)); }

void TweenManager::Step() {
    // Tweens added by callbacks during the step wait for the next one.
    const std::size_t count = nodes_.size();
    // By index, since a callback may call Add and push_back can reallocate the list. The raw
    // pointer stays good because the list holds the node until Compact.
    for (std::size_t i = 0; i < count; ++i) {
        TweenNode* node = nodes_[i].get();
        if (node->Dead() || node->Nested() || node->paused) continue;
        const double dt = node->unscaled ? Time::unscaledDeltaTime : Time::deltaTime;
        try {
            node->Advance(dt);
        } catch (const std::exception& e) {
            Log::Error(std::string("tween callback failed: ") + e.what());
            node->Kill();
        } catch (...) {
            Log::Error("tween callback failed");
            node->Kill();
        }
    }
    Compact();
}

void TweenManager::Compact() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        auto& n = nodes_[i];
        if (n->Nested()) continue;  // its sequence plays it now
        if (n->Dead()) {
            n->Release();
            continue;
        }
        // Survivors slide down over the gaps in order: with the second of three nodes dead, the
        // third moves from index 2 to 1 and the list shrinks to 2.
        if (kept != i) nodes_[kept] = std::move(n);
        ++kept;
    }
    nodes_.resize(kept);
}

int TweenManager::Kill(const void* target, bool complete) {
    // Null is the default id, so matching it would hit tweens that never had one set.
    if (!target) return 0;
    int count = 0;
    // By index: a completion may create tweens (they are not affected).
    const std::size_t size = nodes_.size();
    for (std::size_t i = 0; i < size; ++i) {
        auto node = nodes_[i];
        if (node->Dead() || node->Nested()) continue;
        if (node->id == target) {
            ++count;
            if (complete) node->Complete();  // deferred to the end of its step when it is playing
            else node->Kill();
        } else {
            count += node->SilenceNested(target);
        }
    }
    return count;
}

int TweenManager::KillAll(bool complete) {
    int count = 0;
    const std::size_t size = nodes_.size();
    for (std::size_t i = 0; i < size; ++i) {
        auto node = nodes_[i];
        if (node->Dead() || node->Nested()) continue;
        ++count;
        if (complete) node->Complete();
        else node->Kill();
    }
    return count;
}

int TweenManager::ActiveCount() const {
    int count = 0;
    for (const auto& n : nodes_) count += !n->Dead() && !n->Nested();
    return count;
}

} // namespace qg
