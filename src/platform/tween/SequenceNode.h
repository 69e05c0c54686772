#pragma once
#include "platform/tween/TweenNode.h"

#include <functional>
#include <memory>
#include <vector>

namespace qg {

// A timeline of tweens, nested sequences and callbacks. Items are placed while it is built
// (before it starts); its length is the end of its last item. It plays its items by position:
// forwards in ascending order of their start, backwards (the way back of a yoyo loop) in
// descending order. A callback runs when the play head passes it, in either direction; a
// Restart or Incremental loop begins with every item rewound to its start values.
class SequenceNode final : public TweenNode {
public:
    SequenceNode() { ease = Ease::Linear; }
    ~SequenceNode() override;

    // Each returns false (and logs why) when the item cannot be placed.
    bool Append(const std::shared_ptr<TweenNode>& node);
    bool Join(const std::shared_ptr<TweenNode>& node);
    bool Insert(double at, const std::shared_ptr<TweenNode>& node);
    bool AppendInterval(double seconds);
    bool AppendCallback(std::function<void()> fn);
    bool InsertCallback(double at, std::function<void()> fn);

    void Rewind() override;
    void Release() override;
    int SilenceNested(const void* target) override;

protected:
    void ApplyAt(std::int64_t loop, double pos, bool silent) override;

private:
    struct Item {
        double at = 0;
        std::shared_ptr<TweenNode> node;  // or else:
        std::function<void()> callback;
    };
    bool CanBuild(const char* what) const;
    bool Place(double at, const std::shared_ptr<TweenNode>& node);
    void AddItem(Item item);
    bool Forward(std::int64_t loop) const { return loopType != LoopType::Yoyo || loop % 2 == 0; }
    double TimelineAt(std::int64_t loop, double pos) const;
    // Moves the play head of the current loop from x_ to `x`.
    void PlayTo(double x, bool silent);
    void RewindItems();

    std::vector<Item> items_;  // ascending by start; items with the same start in the order placed
    double lastPlacedAt_ = 0;
    std::int64_t loop_ = 0;    // loop the play head is in
    double x_ = -1;            // play head on the timeline of that loop; negative: before its start
};

} // namespace qg
