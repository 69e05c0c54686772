#pragma once
#include "ads/ShowAdManager.h"
#include "platform/core/Event.h"
#include "platform/core/Routine.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qg {
class Behaviour;
}

// The part of a kind of ad (rewarded, interstitial, app-open) that every network does the same
// way: the subscription of the SDK's notices (ended when the manager goes), the numbering of the
// facade's show requests, the show for the pending request with the second look 2 s after a
// request that found no ad, the retries after failed loads, and the replies (at most one per
// request: a "Suss" goes to the request the ad was shown for, also when a newer request came in
// since; nothing while a rewarded-then-interstitial sequence answers the pending request).
//
// Each kind's manager owns one and gives it, through Unit, what its network does for that kind
// (ready test, show, load, the facade's replies, whether a sequence runs); Rules say how its
// network differs. Analytics events stay in the managers: their texts are each kind's own.
class AdUnitController {
public:
    // How failed loads are retried.
    enum class RetryCount {
        None,              // every failure reloads
        RetriesThenReset,  // `limit` reloads in a row; the failure after them resets the count, reloads nothing
        FailuresThenStop,  // the `limit`-th failure in a row stops the reloads until a load succeeds
    };
    struct Rules {
        // A show request that finds no ad also starts a load (else it only looks again later).
        bool loadWhenNotReady = false;
        // A show keeps app-open ads off until a "Suss".
        bool showBlocksOpenAds = true;
        // A second look that gives up also keeps app-open ads off.
        bool failureBlocksOpenAds = false;
        // The "Suss" of a shown ad goes out this many seconds after its notice.
        double replyDelay = 0;
        RetryCount retry = RetryCount::None;
        int retryLimit = 0;
        // A reload after a failed load waits this long.
        double retryDelay = 0;
    };
    // What the network does for this kind.
    struct Unit {
        std::function<bool()> isReady;
        std::function<void()> show;
        // The load a request without an ad and a retry start.
        std::function<void()> load;
        // The facade's replies: "Suss" for the request of the ticket, "Failed" for the pending one.
        std::function<void(const AdRequestTicket& ticket)> replySuss;
        std::function<void()> replyFailed;
        // A rewarded-then-interstitial sequence is in progress (it answers the pending request).
        std::function<bool()> sequenceRunning;
    };

    AdUnitController(qg::Behaviour& owner, Rules rules, Unit unit);
    AdUnitController(const AdUnitController&) = delete;
    AdUnitController& operator=(const AdUnitController&) = delete;

    // ---- the SDK's notices ----
    // Subscribes `listener` to `event` until Unsubscribe or until the owner goes.
    template <class... Args, class Listener>
    void Listen(qg::Event<Args...>& event, Listener&& listener) {
        connections_.push_back(event.Connect(std::forward<Listener>(listener)));
        connections_.back().EndOn(OwnerLifetime());
    }
    void Unsubscribe() { connections_.clear(); }  // safe when the SDK has gone first
    bool Subscribed() const { return !connections_.empty(); }

    // ---- show requests ----
    // A new show request for the facade's pending request: shows the ready ad, or (with the
    // network's load) looks again 2 s later.
    void Request();
    // Counts a request that is served elsewhere (a sequence), so that an earlier second look
    // knows it has been superseded.
    void Supersede() { ++requests_; }
    // The second look: shows the ad when one is ready and none of this manager's is on screen,
    // gives up with "Failed" when neither. Nothing while one of its shows is on screen.
    void CheckAgain();
    // Puts the ad on screen for the pending request.
    void Show();
    // A request that never waits (app-open ads): shows the ready ad, or loads one for the next
    // request and answers "Failed" at once.
    void ShowOrFail();
    // This manager has started a show since the last request.
    bool isPlay = false;

    // ---- outcomes of a shown ad ----
    // "Suss" for the request the ad was shown for (the pending one when it was not this
    // manager's show), after the network's reply delay. Dropped when a running sequence
    // answers that same request.
    void Succeeded();
    // "Failed" for the pending request, unless a running sequence answers it.
    void Failed();
    // The ad left the screen without a reply of its own.
    void Closed() { shownFor_.reset(); }
    // Whether the ad on screen was shown by this manager for a request.
    bool ShownForRequest() const { return shownFor_.has_value(); }

    // ---- loads ----
    // A load failure: whether to load again, by the rules (counts it).
    bool TakeRetry();
    // Loads again after the rules' delay (at once without one).
    void Retry();
    // Load failures counted towards the retry limit.
    int loadFailures = 0;

private:
    qg::CancellationToken OwnerLifetime() const;
    qg::Routine CheckAgainLater(double seconds, std::uint64_t request);
    qg::Routine ReplyLater(double seconds, AdRequestTicket ticket);
    qg::Routine LoadLater(double seconds);
    void Reply(const AdRequestTicket& ticket);

    qg::Behaviour& owner_;
    Rules rules_;
    Unit unit_;
    std::vector<qg::Connection> connections_;
    // Counts the show requests, so that a delayed second look can tell a newer one came.
    std::uint64_t requests_ = 0;
    // The request the ad on screen was shown for.
    std::optional<AdRequestTicket> shownFor_;
};
