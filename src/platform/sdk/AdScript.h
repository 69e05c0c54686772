#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qg::sdk {

// What a simulated ad unit does: the answers to its loads and the course of its shows, used in
// order, the last one repeating for ever. Times are seconds of unscaled loop time.
//
//   AdScript script;
//   script.SetLoads({AdScript::Fail(0.5, AdErrorCode::kNoFill, "No fill"), AdScript::Fill(1)});
//   script.SetShows({AdScript::Watched(5, 5.5), AdScript::ClosedEarly(1)});
class AdScript {
public:
    struct LoadOutcome {
        enum class Kind { Fill, Fail, NeverAnswer };
        Kind kind = Kind::Fill;
        double after = 0.5;  // seconds from the load to its answer
        int errorCode = 0;
        std::string errorMessage;
    };

    // A show that goes on screen is "displayed" `displayAfter` seconds after the call; the
    // other times count from then. Negative times never come.
    struct ShowOutcome {
        enum class Kind {
            Interactive,    // the ad card runs it: reward at the end of its countdown, closed by its button
            Watched,        // reward at rewardAt, closed at closeAt, without a click
            ClosedEarly,    // closed at closeAt, never rewarded
            DisplayFailed,  // never on screen: a display failure `displayAfter` seconds after the call
            NeverClosed,    // on screen until the player closes the card (a reward only when rewardAt >= 0)
        };
        Kind kind = Kind::Interactive;
        double displayAfter = 0;
        double rewardAt = 5;     // rewarded ads: Watched, NeverClosed; the countdown of Interactive
        double closeAt = -1;     // Watched, ClosedEarly
        double clickAt = -1;     // a click on the ad, when >= 0
        double skipAfter = 2;    // interstitial and app-open ads: when the card's close button works
        int errorCode = 0;       // DisplayFailed
        std::string errorMessage;

        ShowOutcome& WithClickAt(double seconds) {
            clickAt = seconds;
            return *this;
        }
    };

    static LoadOutcome Fill(double after);
    static LoadOutcome Fail(double after, int code, std::string message);
    static LoadOutcome NeverAnswer();

    static ShowOutcome Interactive(double countdown, double skipAfter = 2);
    static ShowOutcome Watched(double rewardAt, double closeAt);
    static ShowOutcome ClosedEarly(double closeAt);
    static ShowOutcome DisplayFailed(double after, int code, std::string message);
    static ShowOutcome NeverClosed(double rewardAt = -1);

    // Fills after 0.5 s; watched through the ad card with a 5 s countdown.
    AdScript();
    AdScript(std::vector<LoadOutcome> loads, std::vector<ShowOutcome> shows);

    // The default of every unit, from the app settings:
    //   ad_script         watch (through the card, closed by its button; the default),
    //                     auto_watch (watched and closed without a click), close_early,
    //                     no_fill, never_fill, display_fail, never_close
    //   ad_fill_delay     seconds from a load to its answer (default 0.5; "never": no answer)
    //   ad_watch_seconds  the rewarded countdown (default 5)
    //   ad_skip_seconds   when interstitial and app-open ads can be closed (default 2)
    // An unknown ad_script is warned about and taken as "watch".
    static AdScript FromSettings();
    // The same from given values (FromSettings reads them and calls this).
    static AdScript Named(std::string_view name, std::optional<double> fillDelay, double watchSeconds,
                          double skipSeconds);

    // Empty lists keep the current ones.
    void SetLoads(std::vector<LoadOutcome> loads);
    void SetShows(std::vector<ShowOutcome> shows);
    const std::vector<LoadOutcome>& loads() const { return loads_; }
    const std::vector<ShowOutcome>& shows() const { return shows_; }

    // The outcome of the index-th load or show (0-based); past the end, the last one.
    const LoadOutcome& LoadAt(std::size_t index) const;
    const ShowOutcome& ShowAt(std::size_t index) const;

    // A number of seconds read from an app setting: the fallback when it is missing or not a
    // number (the latter with a warning), nothing for "never"; negative counts as 0.
    static std::optional<double> SettingSeconds(std::string_view name, double fallback);

private:
    std::vector<LoadOutcome> loads_;
    std::vector<ShowOutcome> shows_;
};

} // namespace qg::sdk
