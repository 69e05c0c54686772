/*
 * Plays the part of an ad network on loop timers. Each pair of kind and unit id has a Unit that
 * goes from Idle through Loading to Loaded and back to Idle when shown, while a single session_
 * holds the one ad being shown. Loads and shows take their outcomes from scripts and schedule the
 * results through After. A timer can't be cancelled here, so each carries what it needs to check
 * on firing whether its load or show is still the current one. Ad notices all leave through Emit,
 * after the state they report has been set.
 */
#include "platform/sdk/AdSimulator.h"

#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qg::sdk {
namespace {

// Index into recordNames and cardLabels, whose entries must therefore stand in the order of the
// enum's values.
std::size_t Index(AdKind kind) { return static_cast<std::size_t>(kind); }

std::string RevenueText(double usd) {
    char buffer[32];
    // Six significant digits rather than six decimals, so tiny amounts stay readable: 0.002 gives
    // "0.002" and 0.00000015 gives "1.5e-07".
    std::snprintf(buffer, sizeof buffer, "%.6g", usd);
    return buffer;
}

double RevenueSetting() {
    constexpr double kFallback = 0.002;
    auto text = AppSettings::Find("ad_revenue_usd");
    // Empty text would pass the end check below as 0, so it is sorted out first.
    if (!text || text->empty()) return kFallback;
    char* end = nullptr;
    double value = std::strtod(text->c_str(), &end);
    if (end != text->c_str() + text->size()) {
        Log::Warn("ad_revenue_usd: not a number, using 0.002");
        return kFallback;
    }
    return value;
}

} // namespace

// The object has to be owned by a shared_ptr, since After and Display call weak_from_this. Without
// an owner the weak pointer would be empty and each timer would do nothing.
std::shared_ptr<AdSimulator> AdSimulator::Create(Options options, Sink sink) {
    return std::make_shared<AdSimulator>(PassKey{}, std::move(options), std::move(sink));
}

AdSimulator::AdSimulator(PassKey, Options options, Sink sink)
    : options_(std::move(options)), sink_(std::move(sink)), defaultScript_(AdScript::FromSettings()) {
    // The settings are read once, here. Later changes to them don't reach this simulator; the
    // setters do.
    revenue_ = RevenueSetting();
    watchSeconds_ = AdScript::SettingSeconds("ad_watch_seconds", 5).value_or(5);
    std::string init = AppSettings::Get("ad_init", "ok");
    if (init != "ok" && init != "fail") Log::Warn("ad_init: expected \"ok\" or \"fail\", using \"ok\"");
    // Only the exact text "fail" makes initialisation fail; an unknown value is warned about and
    // counts as "ok".
    initSucceeds_ = init != "fail";
}

// Closes a card still on screen, but only while a main loop exists. Waiting timers need no
// clean-up, as they find their weak pointer expired.
AdSimulator::~AdSimulator() {
    if (!Loop::Current() || !session_) return;
    if (AdCard* card = session_->card.Get()) card->Close();
}

// Runs fn from a loop timer, so even a delay of 0 doesn't run it inside the caller. A negative
// delay counts as 0. The weak pointer lets the simulator be destroyed while timers wait, and the
// locked one keeps it alive while fn runs.
void AdSimulator::After(double seconds, std::function<void(AdSimulator&)> fn) {
    Loop* loop = Loop::Current();
    if (!loop) {
        Log::Warn(options_.networkName + ": no main loop, a notice is dropped");
        return;
    }
    std::weak_ptr<AdSimulator> weak = weak_from_this();
    loop->Routines().AddTimer(std::max(0.0, seconds), true, [weak, fn = std::move(fn)] {
        if (auto self = weak.lock()) fn(*self);
    });
}

// Stamps the revenue valid at this moment: a notice already built and waiting in a timer isn't
// changed by a later SetRevenue.
AdSimulator::Notice AdSimulator::Make(AdNotice what, AdKind kind, const std::string& unitId) const {
    Notice n;
    n.notice = what;
    n.kind = kind;
    n.unitId = unitId;
    n.revenue = revenue_;
    return n;
}

void AdSimulator::Emit(const Notice& n) {
    std::vector<std::string> args{n.unitId};
    switch (n.notice) {
    case AdNotice::LoadFailed:
    case AdNotice::LoadTimedOut:
    case AdNotice::DisplayFailed:
        args.push_back(std::to_string(n.errorCode));
        args.push_back(n.errorMessage);
        break;
    case AdNotice::RevenuePaid: args.push_back(RevenueText(n.revenue)); break;
    default: break;
    }
    // Recorded before the sink runs, so whatever a listener sets off is recorded after its cause.
    // A time-out on a unit "p" whose record name is "Splash" is stored as "SplashLoadTimedOut"
    // with p, the code and the message.
    recorder_.RecordNotice(options_.recordNames[Index(n.kind)] + std::string(AdNoticeName(n.notice)), std::move(args));
    if (sink_) sink_(n);
}

void AdSimulator::PostNotice(AdNotice what, AdKind kind, const std::string& unitId, int code, std::string message) {
    Notice n = Make(what, kind, unitId);
    n.errorCode = code;
    n.errorMessage = std::move(message);
    After(0, [n](AdSimulator& self) { self.Emit(n); });
}

// Looks a unit up without creating it, which units_[...] would do. Null means the id has not yet
// been loaded, scripted or injected as loaded.
AdSimulator::Unit* AdSimulator::FindUnit(AdKind kind, const std::string& unitId) {
    auto it = units_.find(Key{kind, unitId});
    return it == units_.end() ? nullptr : &it->second;
}

const AdScript& AdSimulator::ScriptOf(const Unit& unit) const {
    return unit.script ? *unit.script : defaultScript_;
}

// ---- initialisation ----------------------------------------------------------------------

void AdSimulator::Initialize(bool credentialsOk, std::string failure, InitDelivery deliver) {
    // The result is fixed now and only delivered later, so a SetInitOutcome made in between
    // affects the next call. Missing credentials win over the scripted outcome, and so does their
    // message.
    bool success = credentialsOk && initSucceeds_;
    std::string message = !credentialsOk ? std::move(failure)
                          : success      ? std::string()
                          : initMessage_.empty() ? std::string("initialisation failed")
                                                 : initMessage_;
    if (!credentialsOk) Log::Warn(options_.networkName + ": " + message);
    After(initDelay_, [success, message, deliver = std::move(deliver)](AdSimulator& self) {
        // A failure leaves the flag as it was: a second, failing Initialize doesn't undo an
        // earlier success.
        if (success) self.initialized_ = true;
        self.recorder_.RecordNotice("Initialized",
                                    success ? std::vector<std::string>{"true"} : std::vector<std::string>{"false", message});
        if (deliver) deliver(success, message);
    });
}

void AdSimulator::SetInitOutcome(bool success, double after, std::string message) {
    initSucceeds_ = success;
    initDelay_ = after;
    initMessage_ = std::move(message);
}

void AdSimulator::InjectInitialized(bool success, std::string message, double after, InitDelivery deliver) {
    After(after, [success, message = std::move(message), deliver = std::move(deliver)](AdSimulator& self) {
        // Unlike Initialize, this also takes the state back. After an injected failure loads and
        // shows are refused, and IsReady is false even for a loaded unit.
        self.initialized_ = success;
        self.recorder_.RecordNotice("Initialized",
                                    success ? std::vector<std::string>{"true"} : std::vector<std::string>{"false", message});
        if (deliver) deliver(success, message);
    });
}

// ---- loads -------------------------------------------------------------------------------

void AdSimulator::Load(AdKind kind, const std::string& unitId, std::optional<double> timeoutSeconds) {
    // Refused before a unit is created or a script outcome is used up, so the first load after
    // initialisation still gets the first outcome.
    if (!initialized_) {
        PostNotice(AdNotice::LoadFailed, kind, unitId, AdErrorCode::kNotInitialized, "SDK not initialised");
        return;
    }
    Unit& unit = units_[Key{kind, unitId}];
    if (unit.state == LoadState::Loading) return;  // merged into the pending load
    // An ad already waiting is announced again without using up an outcome. The state is checked
    // once more on delivery, as a show may have consumed the ad by then.
    if (unit.state == LoadState::Loaded) {
        After(0, [kind, unitId](AdSimulator& self) {
            Unit* u = self.FindUnit(kind, unitId);
            if (u && u->state == LoadState::Loaded) self.Emit(self.Make(AdNotice::Loaded, kind, unitId));
        });
        return;
    }
    unit.state = LoadState::Loading;
    // Marks this load. If load 1 times out, the counter goes to 2 and the next load gets 3, so a
    // late answer to load 1 matches neither.
    const std::uint64_t generation = ++unit.loadGeneration;
    // Copied, because SetScript may replace the script before the timer fires.
    const AdScript::LoadOutcome outcome = ScriptOf(unit).LoadAt(unit.loadsUsed++);
    // The answer counts only while this very load is still pending.
    auto pending = [kind, unitId, generation](AdSimulator& self) -> Unit* {
        Unit* u = self.FindUnit(kind, unitId);
        return u && u->loadGeneration == generation && u->state == LoadState::Loading ? u : nullptr;
    };
    switch (outcome.kind) {
    case AdScript::LoadOutcome::Kind::Fill:
        After(outcome.after, [pending, kind, unitId](AdSimulator& self) {
            if (Unit* u = pending(self)) {
                // Set before Emit, so a listener that calls Show from the Loaded notice finds the
                // ad ready.
                u->state = LoadState::Loaded;
                self.Emit(self.Make(AdNotice::Loaded, kind, unitId));
            }
        });
        break;
    case AdScript::LoadOutcome::Kind::Fail:
        After(outcome.after, [pending, kind, unitId, outcome](AdSimulator& self) {
            if (Unit* u = pending(self)) {
                // Set before Emit, so a listener that retries at once starts a new load instead of
                // being merged into this one.
                u->state = LoadState::Idle;
                Notice n = self.Make(AdNotice::LoadFailed, kind, unitId);
                n.errorCode = outcome.errorCode;
                n.errorMessage = outcome.errorMessage;
                self.Emit(n);
            }
        });
        break;
    // The unit stays in Loading, and further loads are merged into this one, until the time-out or
    // an injected notice ends it.
    case AdScript::LoadOutcome::Kind::NeverAnswer: break;
    }
    // Answer and time-out run as separate timers, and the first to find the load pending wins.
    // With a fill after 8 s and a time-out of 5 s, the time-out is sent at 5 s and the timer at 8
    // s does nothing.
    if (timeoutSeconds && *timeoutSeconds > 0) {
        After(*timeoutSeconds, [pending, kind, unitId](AdSimulator& self) {
            if (Unit* u = pending(self)) {
                u->state = LoadState::Idle;
                ++u->loadGeneration;  // a late answer is dropped
                Notice n = self.Make(AdNotice::LoadTimedOut, kind, unitId);
                n.errorCode = AdErrorCode::kTimedOut;
                n.errorMessage = "load timed out";
                self.Emit(n);
            }
        });
    }
}

// Looks only at this unit, not at the session: it can be true while another ad is on screen, and
// Show would then fail with kAlreadyShowing.
bool AdSimulator::IsReady(AdKind kind, const std::string& unitId) const {
    auto it = units_.find(Key{kind, unitId});
    return initialized_ && it != units_.end() && it->second.state == LoadState::Loaded;
}

void AdSimulator::SetScript(AdKind kind, const std::string& unitId, AdScript script) {
    // Only the script and its counters change. A pending load keeps the outcome it already took,
    // and a loaded ad stays loaded but is shown by the new script.
    Unit& unit = units_[Key{kind, unitId}];
    unit.script = std::move(script);
    unit.loadsUsed = 0;
    unit.showsUsed = 0;
}

// The units' counters aren't reset: one that has used two loads goes on with the third outcome of
// the new default.
void AdSimulator::SetDefaultScript(AdScript script) { defaultScript_ = std::move(script); }

// ---- shows -------------------------------------------------------------------------------

void AdSimulator::Show(AdKind kind, const std::string& unitId, std::string placement) {
    // Reports a refusal through a timer, so the caller never hears it inside Show.
    auto fail = [&](int code, std::string message) {
        Notice n = Make(AdNotice::DisplayFailed, kind, unitId);
        n.placement = placement;
        n.errorCode = code;
        n.errorMessage = std::move(message);
        After(0, [n](AdSimulator& self) { self.Emit(n); });
    };
    if (!initialized_) return fail(AdErrorCode::kNotInitialized, "SDK not initialised");
    // The order of the checks decides the code: a unit that isn't loaded gets kNotReady even while
    // another ad is showing. A refusal leaves a loaded ad loaded, so it can be shown later.
    Unit* unit = FindUnit(kind, unitId);
    if (!unit || unit->state != LoadState::Loaded) return fail(AdErrorCode::kNotReady, "no ad ready");
    if (session_) return fail(AdErrorCode::kAlreadyShowing, "another ad is showing");

    // The ad is used up from here on, even when the script makes the display fail; another show
    // needs another load.
    unit->state = LoadState::Idle;
    const AdScript::ShowOutcome outcome = ScriptOf(*unit).ShowAt(unit->showsUsed++);
    // A scripted failure opens no session, so another ad can be shown while it waits.
    if (outcome.kind == AdScript::ShowOutcome::Kind::DisplayFailed) {
        Notice n = Make(AdNotice::DisplayFailed, kind, unitId);
        n.placement = placement;
        n.errorCode = outcome.errorCode;
        n.errorMessage = outcome.errorMessage;
        After(outcome.displayAfter, [n](AdSimulator& self) { self.Emit(n); });
        return;
    }
    Session session;
    session.kind = kind;
    session.unitId = unitId;
    session.placement = std::move(placement);
    session.outcome = outcome;
    session.generation = ++sessionGeneration_;
    // The session counts from the call on, not from the display, so a second Show during
    // displayAfter is refused.
    session_ = std::move(session);
    const std::uint64_t generation = session_->generation;
    After(outcome.displayAfter, [generation](AdSimulator& self) { self.Display(generation); });
}

void AdSimulator::Display(std::uint64_t generation) {
    // An injected Hidden or DisplayFailed may have ended the session before it came on screen.
    if (!Current(generation)) return;
    using Kind = AdScript::ShowOutcome::Kind;
    Session& s = *session_;
    const AdScript::ShowOutcome o = s.outcome;
    const bool rewardedKind = s.kind == AdKind::Rewarded;
    // Only rewarded ads pay out. An interstitial's outcome also has a rewardAt, 5 by default, and
    // it is ignored here.
    const bool rewardComes = rewardedKind && o.rewardAt >= 0 &&
                             (o.kind == Kind::Interactive || o.kind == Kind::Watched || o.kind == Kind::NeverClosed);
    const double now = Time::unscaledTime;
    s.displayed = true;

    AdCard::Setup setup;
    setup.kindLabel = options_.cardLabels[Index(s.kind)];
    setup.networkName = options_.networkName;
    setup.rewarded = rewardedKind;
    // Without a reward the countdown runs for the usual watch time: a show closed early at 2.5 s
    // still counts down towards 5 s.
    setup.countdownEnd = now + (rewardComes ? o.rewardAt : watchSeconds_);
    // Rewarded ads can always be closed (early, for no reward); the others after a short wait.
    setup.closableAt = rewardedKind ? now : now + std::max(0.0, o.skipAfter);
    AdCard* card = AdCard::Open(setup);
    s.card = card;
    std::weak_ptr<AdSimulator> weak = weak_from_this();
    // The generation ties the button to this show, so a click on an old card can't end a newer
    // one.
    card->onCloseClicked.AddListener([weak, generation] {
        if (auto self = weak.lock()) self->EndShow(generation, true);
    });
    card->onAdClicked.AddListener([weak, generation] {
        if (auto self = weak.lock(); self && self->Current(generation)) {
            // The notice is built at once, because the session may be gone when the timer runs.
            Notice n = self->Make(AdNotice::Clicked, self->session_->kind, self->session_->unitId);
            n.placement = self->session_->placement;
            self->After(0, [n](AdSimulator& sim) { sim.Emit(n); });
        }
    });

    // These times count from the display: with displayAfter 1 and rewardAt 5 the reward comes 6 s
    // after the call. If the player closes the card at 3 s, the session is gone and the reward
    // timer does nothing.
    if (rewardComes) After(o.rewardAt, [generation](AdSimulator& self) { self.Reward(generation); });
    if (o.clickAt >= 0) After(o.clickAt, [generation](AdSimulator& self) { self.Click(generation); });
    if ((o.kind == Kind::Watched || o.kind == Kind::ClosedEarly) && o.closeAt >= 0)
        After(o.closeAt, [generation](AdSimulator& self) { self.EndShow(generation, false); });

    Notice shown = Make(AdNotice::Displayed, s.kind, s.unitId);
    shown.placement = s.placement;
    Emit(shown);
    // Listeners have just run, so the session is checked again before the second notice.
    if (options_.revenueNotice && Current(generation)) {
        shown.notice = AdNotice::RevenuePaid;
        Emit(shown);
    }
}

void AdSimulator::Reward(std::uint64_t generation) {
    // At most one scripted reward per show; an injected one sets the flag too and so takes its
    // place.
    if (!Current(generation) || session_->rewarded) return;
    session_->rewarded = true;
    if (AdCard* card = session_->card.Get()) card->MarkRewarded();
    Notice n = Make(AdNotice::RewardReceived, session_->kind, session_->unitId);
    n.placement = session_->placement;
    Emit(n);
}

void AdSimulator::Click(std::uint64_t generation) {
    if (!Current(generation)) return;
    Notice n = Make(AdNotice::Clicked, session_->kind, session_->unitId);
    n.placement = session_->placement;
    Emit(n);
}

void AdSimulator::EndShow(std::uint64_t generation, bool postHidden) {
    // Until the ad is displayed there is nothing to close, and a second call for the same show
    // finds no session.
    if (!Current(generation) || !session_->displayed) return;
    Notice n = Make(AdNotice::Hidden, session_->kind, session_->unitId);
    n.placement = session_->placement;
    if (AdCard* card = session_->card.Get()) card->Close();
    // The notice was built above because it needs the session's fields. Clearing the session
    // before the notice goes out lets a Hidden listener show the next loaded ad straight away.
    session_.reset();
    // A click on the card is the player's doing, not a timer's: its notice comes a frame later.
    if (postHidden) After(0, [n](AdSimulator& self) { self.Emit(n); });
    else Emit(n);
}

// ---- injected notices --------------------------------------------------------------------

void AdSimulator::InjectNotice(AdNotice notice, AdKind kind, const std::string& unitId, Details details,
                               double after) {
    // State is changed and the notice sent together when the delay ends. Without a revenue in the
    // details, the amount valid at that time is used.
    After(after, [notice, kind, unitId, details = std::move(details)](AdSimulator& self) {
        Notice n = self.Make(notice, kind, unitId);
        n.errorCode = details.errorCode;
        n.errorMessage = details.errorMessage;
        n.revenue = details.revenue.value_or(self.revenue_);
        n.placement = details.placement;
        self.ApplyInjected(n);
        self.Emit(n);
    });
}

// Brings units and session in line with an injected notice, so that later calls agree with what
// listeners were told. The notice is sent even when nothing here changes.
void AdSimulator::ApplyInjected(const Notice& n) {
    const bool onScreen = session_ && session_->kind == n.kind && session_->unitId == n.unitId;
    switch (n.notice) {
    case AdNotice::Loaded: {
        Unit& unit = units_[Key{n.kind, n.unitId}];
        unit.state = LoadState::Loaded;
        // Drops the answer and the time-out of a load still pending, which would otherwise report
        // a second result.
        ++unit.loadGeneration;
        break;
    }
    case AdNotice::LoadFailed:
    case AdNotice::LoadTimedOut:
        // Only a pending load can fail; an ad already loaded stays ready.
        if (Unit* unit = FindUnit(n.kind, n.unitId); unit && unit->state == LoadState::Loading) {
            unit->state = LoadState::Idle;
            ++unit->loadGeneration;
        }
        break;
    case AdNotice::RewardReceived:
        if (onScreen) {
            session_->rewarded = true;
            if (AdCard* card = session_->card.Get()) card->MarkRewarded();
        }
        break;
    case AdNotice::Hidden:
    case AdNotice::DisplayFailed:
        // Works before the display too: the waiting Display timer then finds its session gone.
        if (onScreen) {
            if (AdCard* card = session_->card.Get()) card->Close();
            session_.reset();
        }
        break;
    // Displayed, Clicked and RevenuePaid change nothing, so an injected Displayed opens no card.
    default: break;
    }
}

} // namespace qg::sdk
