#include "ads/AdUnitController.h"

#include "app/GameDataManager.h"
#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/scene/Behaviour.h"

namespace {

// A request without an ad is looked at again this much later.
constexpr double kSecondLookSeconds = 2;

} // namespace

AdUnitController::AdUnitController(qg::Behaviour& owner, Rules rules, Unit unit)
    : owner_(owner), rules_(rules), unit_(std::move(unit)) {}

qg::CancellationToken AdUnitController::OwnerLifetime() const { return owner_.Lifetime(); }

void AdUnitController::Request() {
    ++requests_;
    isPlay = false;
    if (unit_.isReady()) {
        Show();
        return;
    }
    if (rules_.loadWhenNotReady) unit_.load();
    owner_.StartCoroutine(CheckAgainLater(kSecondLookSeconds, requests_));
}

void AdUnitController::CheckAgain() {
    // A show started since the look was planned: its own outcome answers the request.
    if (isPlay) return;
    if (unit_.isReady()) {
        Show();
        return;
    }
    if (rules_.failureBlocksOpenAds) GameDataManager::IsShowOpenAd() = false;
    Failed();
}

void AdUnitController::Show() {
    isPlay = true;
    shownFor_ = ShowAdManager::Instance().PendingTicket();
    if (rules_.showBlocksOpenAds) GameDataManager::IsShowOpenAd() = false;
    unit_.show();
}

void AdUnitController::ShowOrFail() {
    ++requests_;
    isPlay = false;
    if (unit_.isReady()) {
        Show();
        return;
    }
    shownFor_.reset();
    unit_.load();
    Failed();
}

qg::Routine AdUnitController::CheckAgainLater(double seconds, std::uint64_t request) {
    co_await qg::WaitSeconds{seconds};
    // A newer request owns the outcome now; so does a running sequence, which answers the
    // facade's pending request itself.
    if (request != requests_ || unit_.sequenceRunning()) co_return;
    CheckAgain();
}

void AdUnitController::Succeeded() {
    AdRequestTicket ticket = shownFor_ ? std::move(*shownFor_) : ShowAdManager::Instance().PendingTicket();
    shownFor_.reset();
    if (rules_.replyDelay > 0) {
        owner_.StartCoroutine(ReplyLater(rules_.replyDelay, std::move(ticket)));
        return;
    }
    Reply(ticket);
}

qg::Routine AdUnitController::ReplyLater(double seconds, AdRequestTicket ticket) {
    co_await qg::WaitSeconds{seconds};
    Reply(ticket);
}

void AdUnitController::Reply(const AdRequestTicket& ticket) {
    // A sequence that serves this same request answers it itself.
    if (unit_.sequenceRunning() && ticket.number == ShowAdManager::Instance().RequestNumber()) {
        qg::Log::Info("ads: a reply dropped, a rewarded-then-interstitial sequence answers the request");
        return;
    }
    unit_.replySuss(ticket);
}

void AdUnitController::Failed() {
    shownFor_.reset();
    // During a sequence this is an ad the sequence is not showing: the sequence answers.
    if (unit_.sequenceRunning()) return;
    unit_.replyFailed();
}

bool AdUnitController::TakeRetry() {
    switch (rules_.retry) {
    case RetryCount::None:
        return true;
    case RetryCount::RetriesThenReset:
        if (loadFailures >= rules_.retryLimit) {
            loadFailures = 0;
            return false;
        }
        ++loadFailures;
        return true;
    case RetryCount::FailuresThenStop:
        ++loadFailures;
        return loadFailures < rules_.retryLimit;
    }
    return false;
}

void AdUnitController::Retry() {
    if (rules_.retryDelay > 0) {
        owner_.StartCoroutine(LoadLater(rules_.retryDelay));
        return;
    }
    unit_.load();
}

qg::Routine AdUnitController::LoadLater(double seconds) {
    co_await qg::WaitSeconds{seconds};
    unit_.load();
}
