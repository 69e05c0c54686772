#pragma once
#include "platform/core/Event.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

#include <string>

namespace qg {
class Button;
class Text;
} // namespace qg

namespace qg::sdk {

// The desktop face of a simulated full-screen ad: a card over everything else (its own canvas
// root "AdLayer", sorting order 1000) that takes every pointer press, with a title, the name of
// the network, a countdown and a close button:
//   AdLayer/AdCard            dark backdrop (blocks the input below)
//   AdLayer/AdCard/Panel      the ad itself; a click on it is a click on the ad
//   AdLayer/AdCard/BtnClose   the close button, usable from `closableAt` on
// The card only shows the state and reports the player's clicks; the network decides what
// they mean. Times are unscaled loop time (Time::unscaledTime).
class AdCard : public Behaviour {
public:
    static constexpr const char* kLayerName = "AdLayer";
    static constexpr const char* kCardName = "AdCard";
    static constexpr int kSortingOrder = 1000;

    struct Setup {
        std::string kindLabel;    // "Rewarded", "Interstitial"...: the title reads "Ad · <label>"
        std::string networkName;  // the line under the title
        bool rewarded = false;
        double countdownEnd = 0;  // rewarded: when the reward is due
        double closableAt = 0;    // when the close button starts to work
    };

    const char* TypeName() const override { return "AdCard"; }

    // Builds a card as the topmost child of the ad layer (made on first use).
    static AdCard* Open(const Setup& setup);

    // The reward has been granted: the countdown gives way to a line saying so.
    void MarkRewarded();
    // Takes the card off the screen at once (it is destroyed at the end of the frame).
    void Close();

    // The close button was clicked (only raised while it works).
    Event<> onCloseClicked;
    // The ad itself was clicked.
    Event<> onAdClicked;

    const Setup& setup() const { return setup_; }
    bool rewardGranted() const { return rewardGranted_; }
    bool Closable() const;
    std::string TitleText() const;
    std::string CountdownText() const;
    Button* closeButton() const { return close_.Get(); }

    void Update() override;

private:
    void Build();
    void Refresh();

    Setup setup_;
    bool rewardGranted_ = false;
    Ref<Text> title_;
    Ref<Text> countdown_;
    Ref<Text> hint_;
    Ref<Button> close_;
};

} // namespace qg::sdk
