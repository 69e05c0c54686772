/*
 * Plays child tweens and callbacks along one timeline. Building calls keep items_ sorted by start
 * time and grow duration_, and are refused once the sequence has started or been placed. During
 * play, ApplyAt finishes any loops passed, TimelineAt turns a loop and position into a play head,
 * and PlayTo moves x_ there, driving the items on the way. An x_ of -1 means before the start, so
 * callbacks at time 0 still fire.
 */
#include "platform/tween/SequenceNode.h"

#include "platform/core/Log.h"

#include <algorithm>
#include <string>

namespace qg {
namespace {
// Seconds from outside: negative (or not a number) counts as 0.
double NonNegative(double seconds) { return seconds > 0 ? seconds : 0.0; }
} // namespace

// Children are shared and may outlive the sequence, so each is detached from it before being
// killed.
SequenceNode::~SequenceNode() {
    for (auto& item : items_) {
        if (!item.node) continue;
        item.node->Detach();
        item.node->Kill();
    }
}

// A placed sequence is frozen because its parent took its length into account when placing it. A
// dead one refuses without a warning.
bool SequenceNode::CanBuild(const char* what) const {
    if (dead_) return false;
    if (started_ || Nested()) {
        Log::Warn(std::string("tween: ") + what + " ignored: a sequence cannot change once it has started or been placed");
        return false;
    }
    return true;
}

void SequenceNode::AddItem(Item item) {
    // upper_bound puts a new item after those with the same time, so items at equal times play
    // forward in the order they were added.
    auto pos = std::upper_bound(items_.begin(), items_.end(), item.at,
                                [](double at, const Item& i) { return at < i.at; });
    items_.insert(pos, std::move(item));
}

bool SequenceNode::Place(double at, const std::shared_ptr<TweenNode>& node) {
    if (!CanBuild("placing a tween")) return false;
    if (!node || node->Dead()) {
        Log::Warn("tween: cannot place a dead tween in a sequence");
        return false;
    }
    if (node->Nested() || node->Started()) {
        Log::Warn("tween: cannot place a tween that has started or sits in a sequence already");
        return false;
    }
    for (const TweenNode* n = this; n; n = n->Parent())
        if (n == node.get()) {
            Log::Warn("tween: a sequence cannot contain itself");
            return false;
        }
    // An endless child has no finite end, so this must come before FullDuration is added to the
    // timeline below.
    if (node->loops < 0) {
        Log::Warn("tween: endless loops inside a sequence play once");
        node->loops = 1;
    }
    at = NonNegative(at);
    node->PlaceUnder(this);
    AddItem(Item{at, node, {}});
    // Join starts at this time. Intervals and callbacks leave it alone, so a Join after them still
    // lines up with the last placed tween.
    lastPlacedAt_ = at;
    // A child at 1 with delay 0.5 and length 2 ends at 3.5; the max keeps the end of a longer
    // earlier child.
    duration_ = std::max(duration_, at + node->delay + node->FullDuration());
    return true;
}

bool SequenceNode::Append(const std::shared_ptr<TweenNode>& node) { return Place(duration_, node); }
bool SequenceNode::Join(const std::shared_ptr<TweenNode>& node) { return Place(lastPlacedAt_, node); }
bool SequenceNode::Insert(double at, const std::shared_ptr<TweenNode>& node) { return Place(at, node); }

bool SequenceNode::AppendInterval(double seconds) {
    if (!CanBuild("an interval")) return false;
    duration_ += NonNegative(seconds);
    return true;
}

bool SequenceNode::AppendCallback(std::function<void()> fn) { return InsertCallback(duration_, std::move(fn)); }

bool SequenceNode::InsertCallback(double at, std::function<void()> fn) {
    if (!CanBuild("a callback")) return false;
    if (!fn) return false;
    at = NonNegative(at);
    AddItem(Item{at, nullptr, std::move(fn)});
    duration_ = std::max(duration_, at);
    return true;
}

// On a backward loop the position is mirrored before easing: with duration 4 and a linear ease,
// position 1 maps to 3. The clamp holds the play head inside the timeline when an ease overshoots.
double SequenceNode::TimelineAt(std::int64_t loop, double pos) const {
    if (duration_ <= 0) return 0;
    double u = pos / duration_;
    double eased = Eased(Forward(loop) ? u : 1 - u);
    return std::clamp(eased * duration_, 0.0, duration_);
}

// Callbacks fire in the range (from, x] going forward and [x, from) going back, so one sitting
// exactly on the play head is not fired again as play leaves it. `silent` skips callbacks and is
// passed on to child tweens.
void SequenceNode::PlayTo(double x, bool silent) {
    if (x == x_) return;
    const double from = x_;
    const std::size_t count = items_.size();
    if (x > from) {
        for (std::size_t i = 0; i < count; ++i) {
            Item& item = items_[i];
            if (item.node) {
                // An item ahead of the play head that has never been shown has nothing to do.
                if (item.at > x && !item.node->Started()) continue;
                item.node->GoTo(x - item.at, silent);
            } else if (from < item.at && item.at <= x) {
                if (silent) continue;
                item.callback();
            } else {
                continue;
            }
            // A callback or child may halt the sequence. The head then stops at that item: going
            // from 0 to 2 with a halt at 1 leaves x_ at 1. The max stops a child that began before
            // `from` from pulling the head back.
            if (Halted()) {
                x_ = std::max(from, std::min(item.at, x));
                return;
            }
        }
    } else {
        // Later items are undone first, so where tweens overlap the earlier one has the last word.
        for (std::size_t i = count; i-- > 0;) {
            Item& item = items_[i];
            if (item.node) {
                if (!item.node->Started()) continue;
                item.node->GoTo(x - item.at, silent);
            } else if (x <= item.at && item.at < from) {
                if (silent) continue;
                item.callback();
            } else {
                continue;
            }
            if (Halted()) {
                x_ = std::min(from, std::max(item.at, x));
                return;
            }
        }
    }
    x_ = x;
}

void SequenceNode::RewindItems() {
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i].node) items_[i].node->Rewind();
}

void SequenceNode::ApplyAt(std::int64_t loop, double pos, bool silent) {
    if (loop < loop_) {
        // Back across a loop boundary (an outer yoyo on its way back): start over and replay
        // silently up to the target.
        RewindItems();
        loop_ = 0;
        x_ = -1;
        silent = true;
    }
    while (loop_ < loop) {
        // Each passed loop is played to its end before the next begins, so a large step from loop
        // 0 to loop 2 does not skip the callbacks in between.
        PlayTo(TimelineAt(loop_, duration_), silent);
        if (Halted()) return;
        ++loop_;
        // A yoyo loop runs back from where the last one ended, so its items and head stay; other
        // loop types start over.
        if (loopType != LoopType::Yoyo) {
            RewindItems();
            x_ = -1;
        }
    }
    PlayTo(TimelineAt(loop, pos), silent);
}

void SequenceNode::Rewind() {
    if (applied_ < 0 && x_ < 0) return;
    RewindItems();
    applied_ = -1;
    loop_ = 0;
    x_ = -1;
}

// Kills nested tweens whose id is `target` and returns how many. A killed child is not searched
// further; others pass the request down.
int SequenceNode::SilenceNested(const void* target) {
    int count = 0;
    for (auto& item : items_) {
        if (!item.node || item.node->Dead()) continue;
        if (target && item.node->id == target) {
            item.node->Kill();
            ++count;
        } else {
            count += item.node->SilenceNested(target);
        }
    }
    return count;
}

void SequenceNode::Release() {
    TweenNode::Release();
    // The list is taken out first, so items_ is already empty while children are released and
    // anything calling back into this node finds none.
    auto items = std::move(items_);
    items_.clear();
    for (auto& item : items) {
        if (!item.node) continue;
        item.node->Detach();
        item.node->Release();
    }
}

} // namespace qg
