#pragma once
#include "platform/scene/Ref.h"
#include "platform/sdk/AdCallRecorder.h"
#include "platform/sdk/AdCard.h"
#include "platform/sdk/AdKinds.h"
#include "platform/sdk/AdScript.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace qg::sdk {

// The working of a simulated ad network, shared by both networks: per ad unit a script of load
// and show outcomes, the load state (idle, loading, loaded), the one ad on screen with its card,
// and the record of calls and notices. The networks translate its notices into their own.
//
// Every notice goes through a timer of the main loop on unscaled time, so none is ever
// delivered inside the call that caused it (a zero delay means the next frame). Timers of a
// simulator that is gone do nothing.
//   - A load while one is pending for the same unit is merged into it (one answer); a load of a
//     unit that holds an ad answers "loaded" again in the next frame, using up no outcome.
//   - A show takes the loaded ad: the unit is not ready again until it is loaded again. A show
//     without a loaded ad, or while another ad is on screen, answers with a display failure.
//   - Before a successful initialisation every load and show fails.
// Main loop only.
class AdSimulator : public std::enable_shared_from_this<AdSimulator> {
public:
    struct Options {
        std::string networkName;                 // the card's line under the title
        std::array<std::string, 3> recordNames;  // per AdKind, in recorded notice names
        std::array<std::string, 3> cardLabels;   // per AdKind, in the card's title
        bool revenueNotice = false;              // a RevenuePaid notice follows every Displayed
    };

    // One notice, as the networks receive it.
    struct Notice {
        AdNotice notice = AdNotice::Loaded;
        AdKind kind = AdKind::Rewarded;
        std::string unitId;
        std::string placement;  // what the show was given, if anything
        int errorCode = 0;
        std::string errorMessage;
        double revenue = 0;     // of the impression, in US dollars
    };
    using Sink = std::function<void(const Notice&)>;
    using InitDelivery = std::function<void(bool success, const std::string& message)>;

    // What a test hands to InjectNotice beyond the notice itself.
    struct Details {
        int errorCode = 0;
        std::string errorMessage;
        std::optional<double> revenue;  // the simulator's revenue per impression when empty
        std::string placement;

        static Details Error(int code, std::string message) {
            Details d;
            d.errorCode = code;
            d.errorMessage = std::move(message);
            return d;
        }
        static Details Revenue(double usd) {
            Details d;
            d.revenue = usd;
            return d;
        }
    };

    // Reads its defaults from the app settings: the default script (AdScript::FromSettings),
    // ad_revenue_usd (revenue per impression, default 0.002), ad_watch_seconds and ad_init
    // ("ok", the default, or "fail": whether initialisation succeeds).
    static std::shared_ptr<AdSimulator> Create(Options options, Sink sink);
    struct PassKey {
    private:
        friend class AdSimulator;
        PassKey() = default;
    };
    AdSimulator(PassKey, Options options, Sink sink);
    ~AdSimulator();
    AdSimulator(const AdSimulator&) = delete;
    AdSimulator& operator=(const AdSimulator&) = delete;

    // Initialisation: succeeds `initDelay` seconds later when `credentialsOk` and the script
    // allows it; `deliver` hears the result. `failure` is the message of a refused start.
    void Initialize(bool credentialsOk, std::string failure, InitDelivery deliver);
    bool initialized() const { return initialized_; }
    void SetInitOutcome(bool success, double after, std::string message);
    // Delivers an initialisation result (and takes it as the SDK's state).
    void InjectInitialized(bool success, std::string message, double after, InitDelivery deliver);

    void Load(AdKind kind, const std::string& unitId, std::optional<double> timeoutSeconds = {});
    bool IsReady(AdKind kind, const std::string& unitId) const;
    void Show(AdKind kind, const std::string& unitId, std::string placement);

    void SetScript(AdKind kind, const std::string& unitId, AdScript script);
    void SetDefaultScript(AdScript script);
    void SetRevenue(double usd) { revenue_ = usd; }
    double revenue() const { return revenue_; }

    // Delivers `notice` `after` seconds from now, and brings the SDK's state in line with it:
    // a loaded unit becomes ready, a load failure or time-out ends a pending load, a reward
    // marks the ad on screen as rewarded, a hide or display failure takes that unit's ad off
    // the screen. The other notices change nothing.
    void InjectNotice(AdNotice notice, AdKind kind, const std::string& unitId, Details details, double after);

    // Whether an ad is on screen (from the show until it is closed), and its card.
    bool IsShowing() const { return session_.has_value(); }
    AdCard* Card() const { return session_ ? session_->card.Get() : nullptr; }

    AdCallRecorder& recorder() { return recorder_; }
    const AdCallRecorder& recorder() const { return recorder_; }

private:
    enum class LoadState { Idle, Loading, Loaded };
    struct Unit {
        std::optional<AdScript> script;
        std::size_t loadsUsed = 0;
        std::size_t showsUsed = 0;
        LoadState state = LoadState::Idle;
        std::uint64_t loadGeneration = 0;
    };
    struct Session {
        AdKind kind = AdKind::Rewarded;
        std::string unitId;
        std::string placement;
        AdScript::ShowOutcome outcome;
        std::uint64_t generation = 0;
        bool displayed = false;
        bool rewarded = false;
        Ref<AdCard> card;
    };
    using Key = std::pair<AdKind, std::string>;

    void After(double seconds, std::function<void(AdSimulator&)> fn);
    void Emit(const Notice& notice);
    void PostNotice(AdNotice what, AdKind kind, const std::string& unitId, int code, std::string message);
    Notice Make(AdNotice what, AdKind kind, const std::string& unitId) const;
    Unit* FindUnit(AdKind kind, const std::string& unitId);
    const AdScript& ScriptOf(const Unit& unit) const;

    void Display(std::uint64_t generation);
    void Reward(std::uint64_t generation);
    void Click(std::uint64_t generation);
    void EndShow(std::uint64_t generation, bool postHidden);
    bool Current(std::uint64_t generation) const { return session_ && session_->generation == generation; }
    void ApplyInjected(const Notice& notice);

    Options options_;
    Sink sink_;
    AdCallRecorder recorder_;
    AdScript defaultScript_;
    std::map<Key, Unit> units_;
    std::optional<Session> session_;
    std::uint64_t sessionGeneration_ = 0;
    double revenue_ = 0.002;
    double watchSeconds_ = 5;
    bool initialized_ = false;
    bool initSucceeds_ = true;
    double initDelay_ = 0.1;
    std::string initMessage_;
};

} // namespace qg::sdk
