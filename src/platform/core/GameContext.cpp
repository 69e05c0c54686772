/*
 * Keeps the living contexts on a stack whose last entry is the current one, and ends what a
 * context holds. A context leaves the stack only after its own Clear, so code that runs during the
 * ending can still find it. Links structs are declared apart from this, as functions in a
 * program-wide list that DeclaredLinks calls with the current context.
 */
#include "platform/core/GameContext.h"

#include <algorithm>

namespace qg {
namespace {
std::mutex& StackMutex() {
    static std::mutex m;
    return m;
}
// The contexts alive, oldest first; the last one is current.
std::vector<GameContext*>& Stack() {
    static std::vector<GameContext*> stack;
    return stack;
}
// A local static, because declarations run while statics are still being set up and need the list
// to exist already.
std::vector<LinkSetMaker>& LinkSetMakers() {
    static std::vector<LinkSetMaker> makers;
    return makers;
}
} // namespace

bool DeclareLinkSet(LinkSetMaker make) {
    LinkSetMakers().push_back(make);
    return true;
}

std::vector<const LinkBase*> DeclaredLinks() {
    GameContext& context = GameContext::Current();
    std::vector<const LinkBase*> links;
    for (LinkSetMaker make : LinkSetMakers()) {
        const LinkSet& set = make(context);
        links.insert(links.end(), set.Links().begin(), set.Links().end());
    }
    return links;
}

GameContext::GameContext() {
    std::lock_guard lock(StackMutex());
    Stack().push_back(this);
}

GameContext::~GameContext() {
    Clear();
    std::lock_guard lock(StackMutex());
    auto& stack = Stack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

GameContext* GameContext::Find() {
    std::lock_guard lock(StackMutex());
    return Stack().empty() ? nullptr : Stack().back();
}

GameContext& GameContext::Current() {
    if (GameContext* context = Find()) return *context;
    throw std::logic_error("no game context: the engine or the test makes one");
}

void GameContext::OnEnd(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    onEnd_.push_back(std::move(fn));
}

void GameContext::Clear() {
    // Whatever runs while ending may ask for things again: they are ended in the next round.
    for (;;) {
        std::vector<std::function<void()>> onEnd;
        {
            std::lock_guard lock(mutex_);
            onEnd.swap(onEnd_);
        }
        // Called without the lock and from a local list, so a callback may add another OnEnd; that
        // one waits for the next round.
        for (auto it = onEnd.rbegin(); it != onEnd.rend(); ++it) (*it)();
        std::shared_ptr<void> last;
        {
            std::lock_guard lock(mutex_);
            if (owned_.empty()) {
                if (onEnd_.empty()) return;
                continue;
            }
            last = std::move(owned_.back());
            owned_.pop_back();
            // After the pop, size() is the index the removed thing had: with three held, it is now
            // 2. Dropping that key makes a later Get build a new one.
            for (auto it = index_.begin(); it != index_.end(); ++it)
                if (it->second == owned_.size()) {
                    index_.erase(it);
                    break;
                }
        }
        last.reset();  // outside the lock: its destructor may use the context
    }
}

std::size_t GameContext::Count() const {
    std::lock_guard lock(mutex_);
    return owned_.size();
}

} // namespace qg
