#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qg {

namespace detail {
struct CancelState {
    bool cancelled = false;
    // What to do on cancellation, each for as long as the thing it watches lives.
    std::vector<std::pair<std::weak_ptr<const void>, std::function<void()>>> callbacks;
};
} // namespace detail

// Tells whether the owner of some work has gone. Copyable and cheap; a default-made token is
// never cancelled. Tasks (Task::TieTo) and routines (StartRoutine) tied to a token end, without
// resuming, once it is cancelled.
class CancellationToken {
public:
    CancellationToken() = default;

    bool IsCancelled() const { return state_ && state_->cancelled; }
    bool CanBeCancelled() const { return static_cast<bool>(state_); }

    // Runs `fn` once, on cancellation (at once if it is cancelled already), as long as `watched`
    // is still alive then. Forgotten when its source goes without cancelling (it always cancels).
    void OnCancel(std::weak_ptr<const void> watched, std::function<void()> fn) const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancelState> s) : state_(std::move(s)) {}
    std::shared_ptr<detail::CancelState> state_;
};

// The owner's side of a token: Cancel ends everything tied to it, and so does its destruction,
// so a source held as a member ties work to the life of its holder. Movable, not copyable.
class CancellationSource {
public:
    CancellationSource() : state_(std::make_shared<detail::CancelState>()) {}
    ~CancellationSource() { Cancel(); }
    CancellationSource(CancellationSource&& other) noexcept : state_(std::exchange(other.state_, nullptr)) {}
    CancellationSource& operator=(CancellationSource&& other) noexcept;
    CancellationSource(const CancellationSource&) = delete;
    CancellationSource& operator=(const CancellationSource&) = delete;

    CancellationToken Token() const { return CancellationToken(state_); }
    bool IsCancelled() const { return state_ && state_->cancelled; }
    // Cancels once; the callbacks run in the order they were registered.
    void Cancel();
    // Cancels what was tied to the source so far and starts afresh for new work.
    void Reset();

private:
    std::shared_ptr<detail::CancelState> state_;
};

} // namespace qg
