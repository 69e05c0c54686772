#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace qg::sdk {

// Where a CrashPushTask stands.
enum class CrashPushTaskStatus { Pending, Succeeded, Faulted, Canceled };

// The pending answer of the crash-reporting and push service: a handle that any thread may poll
// and any thread may complete. Copies share one state; only the first outcome counts.
// IsCompleted holds for every outcome (success, fault or cancellation), as the game expects.
template <class T>
class CrashPushTask {
public:
    using Status = CrashPushTaskStatus;

    CrashPushTask() : state_(std::make_shared<State>()) {}

    Status GetStatus() const {
        std::lock_guard lock(state_->mutex);
        return state_->status;
    }
    bool IsCompleted() const { return GetStatus() != Status::Pending; }
    bool IsCompletedSuccessfully() const { return GetStatus() == Status::Succeeded; }
    bool IsFaulted() const { return GetStatus() == Status::Faulted; }
    bool IsCanceled() const { return GetStatus() == Status::Canceled; }
    // The value of a successful task; a default value for any other state.
    T Result() const {
        std::lock_guard lock(state_->mutex);
        return state_->status == Status::Succeeded ? state_->value : T{};
    }
    // The fault's message; empty unless faulted.
    std::string Error() const {
        std::lock_guard lock(state_->mutex);
        return state_->error;
    }

    bool SetResult(T value) {
        return Settle(Status::Succeeded, [&](State& s) { s.value = std::move(value); });
    }
    bool SetFaulted(std::string error) {
        return Settle(Status::Faulted, [&](State& s) { s.error = std::move(error); });
    }
    bool SetCanceled() {
        return Settle(Status::Canceled, [](State&) {});
    }

private:
    struct State {
        mutable std::mutex mutex;
        Status status = Status::Pending;
        T value{};
        std::string error;
    };
    template <class Fill>
    bool Settle(Status status, Fill fill) {
        std::lock_guard lock(state_->mutex);
        if (state_->status != Status::Pending) return false;
        fill(*state_);
        state_->status = status;
        return true;
    }

    std::shared_ptr<State> state_;
};

} // namespace qg::sdk
