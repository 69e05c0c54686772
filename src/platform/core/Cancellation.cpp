/*
 * Runs registered callbacks when the owner of some work cancels or goes, through one state that
 * source and tokens share; callbacks whose watched object has died are skipped.
 */
#include "platform/core/Cancellation.h"

#include <algorithm>

namespace qg {

void CancellationToken::OnCancel(std::weak_ptr<const void> watched, std::function<void()> fn) const {
    if (!state_) return;
    if (state_->cancelled) {
        if (!watched.expired()) fn();
        return;
    }
    auto& list = state_->callbacks;
    // Long-lived owners register much work that ends on its own: forget what has gone.
    std::erase_if(list, [](const auto& entry) { return entry.first.expired(); });
    list.emplace_back(std::move(watched), std::move(fn));
}

CancellationSource& CancellationSource::operator=(CancellationSource&& other) noexcept {
    if (this != &other) {
        Cancel();
        state_ = std::exchange(other.state_, nullptr);
    }
    return *this;
}

void CancellationSource::Cancel() {
    if (!state_ || state_->cancelled) return;
    // The local copy keeps the state alive if a callback destroys or moves the source. The flag is
    // set first, so a nested Cancel returns and a late OnCancel runs its callback at once.
    auto keep = state_;
    keep->cancelled = true;
    auto list = std::move(keep->callbacks);
    keep->callbacks.clear();
    for (auto& [watched, fn] : list)
        if (!watched.expired()) fn();
}

void CancellationSource::Reset() {
    Cancel();
    state_ = std::make_shared<detail::CancelState>();
}

} // namespace qg
