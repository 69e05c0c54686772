/*
 * Builds a full-screen ad card out of scene objects and keeps its texts and close button in step
 * with the clock. Open finds or makes the shared layer, adds a card to it, hands over the setup,
 * and then builds and refreshes it. From there Update calls Refresh each time, which derives
 * everything shown from the setup, the reward flag and the unscaled time. Clicks leave the card
 * only as its two events, and Close removes the card but leaves the layer for the next one.
 */
#include "platform/sdk/AdCard.h"

#include "platform/core/Time.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace qg::sdk {
namespace {

constexpr Color kBackdrop{0.03f, 0.04f, 0.07f, 0.92f};
constexpr Color kPanel{0.12f, 0.14f, 0.20f, 1};
constexpr Color kAccent{0.98f, 0.76f, 0.26f, 1};
constexpr Color kCreative{0.27f, 0.47f, 0.86f, 1};
constexpr Color kTextMain{0.97f, 0.97f, 1, 1};
constexpr Color kTextSoft{0.66f, 0.71f, 0.80f, 1};
constexpr Color kButton{0.93f, 0.94f, 0.97f, 1};
constexpr Color kButtonText{0.12f, 0.14f, 0.20f, 1};

GameObject* Box(const char* name, GameObject* parent, Vec2 centre, Vec2 size) {
    GameObject* o = GameObject::Create(name, parent->transform());
    o->transform()->SetSizeDelta(size);
    o->transform()->SetAnchoredPosition(centre);
    return o;
}

Image* Fill(GameObject* o, Color color) {
    auto* image = o->AddComponent<Image>();
    image->SetColor(color);
    return image;
}

Text* Label(const char* name, GameObject* parent, Vec2 centre, Vec2 size, float fontSize, Color color,
            bool bold, std::string_view text = {}) {
    GameObject* o = Box(name, parent, centre, size);
    auto* label = o->AddComponent<Text>();
    label->SetFontSize(fontSize);
    label->SetFontStyle(bold ? FontStyle::Bold : FontStyle::Normal);
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->SetColor(color);
    label->SetText(text);
    return label;
}

GameObject* AdLayer() {
    GameObject* layer = Scene::Current().Find(AdCard::kLayerName, true);
    // The layer is made once and then reused, since it survives scene loads. It needs a real size:
    // the card stretches to its parent's rect, and anchors have no effect under a zero-sized
    // parent.
    if (!layer) {
        layer = GameObject::Create(AdCard::kLayerName);
        layer->transform()->SetSizeDelta(Renderer::kReferenceSize);
        layer->AddComponent<Canvas>()->sortingOrder = AdCard::kSortingOrder;
        layer->DontDestroyOnLoad();
    }
    // Runs for a found layer too, because a card under an inactive layer would not show.
    layer->SetActive(true);
    return layer;
}

} // namespace

AdCard* AdCard::Open(const Setup& setup) {
    GameObject* layer = AdLayer();
    GameObject* card = GameObject::Create(kCardName, layer->transform());
    card->transform()->Stretch();
    card->transform()->SetAsLastSibling();
    Fill(card, kBackdrop);  // takes every press that would reach what lies below
    auto* self = card->AddComponent<AdCard>();
    // The setup has to be in place before Build, which reads the title and network name from it.
    // Refresh then fills the countdown and hint, which Build leaves empty, so the card doesn't
    // have to wait for its first Update.
    self->setup_ = setup;
    self->Build();
    self->Refresh();
    Scene::MarkDirty();
    return self;
}

void AdCard::Build() {
    GameObject* card = gameObject();

    // Measured from the card's centre, the panel spans -680 to 600 vertically (-40 plus or minus
    // 640). The close button spans 636 to 724, so it sits above the panel and the two click areas
    // don't overlap.
    GameObject* panel = Box("Panel", card, {0, -40}, {920, 1280});
    Image* panelImage = Fill(panel, kPanel);
    auto* adButton = panel->AddComponent<Button>();
    // The panel is its own button's target graphic, so a transition would tint the whole ad on a
    // press.
    adButton->transition = Selectable::Transition::None;
    adButton->SetTargetGraphic(panelImage);
    // Both click listeners capture this Ref and test it before use, instead of relying on a bare
    // pointer to the card.
    Ref<AdCard> self(this);
    adButton->onClick.AddListener([self] {
        if (self) self->onAdClicked.Invoke();
    });

    // At 633 with a height of 14 the strip covers 626 to 640, flush with the panel's top edge.
    Fill(Box("Accent", panel, {0, 633}, {920, 14}), kAccent);
    Label("Badge", panel, {-380, 575}, {120, 60}, 34, kAccent, true, "AD");
    title_ = Label("Title", panel, {0, 470}, {860, 110}, 72, kTextMain, true, TitleText());
    Label("Network", panel, {0, 385}, {860, 60}, 36, kTextSoft, false, setup_.networkName);

    GameObject* creative = Box("Creative", panel, {0, 20}, {760, 560});
    Fill(creative, kCreative);
    Label("Caption", creative, {0, 40}, {700, 100}, 64, kTextMain, true, "Simulated ad");
    Label("Note", creative, {0, -60}, {700, 60}, 34, kTextMain, false, "No real ad network on a desktop");

    countdown_ = Label("Countdown", panel, {0, -380}, {860, 100}, 60, kTextMain, true);
    hint_ = Label("Hint", panel, {0, -470}, {860, 60}, 34, kTextSoft, false);

    GameObject* closeObject = Box("BtnClose", card, {350, 680}, {200, 88});
    Image* closeImage = Fill(closeObject, kButton);
    close_ = closeObject->AddComponent<Button>();
    close_->SetTargetGraphic(closeImage);
    close_->onClick.AddListener([self] {
        // The time is checked again at the click itself, because the button's interactable state
        // is only as fresh as the last Refresh.
        if (self && self->Closable()) self->onCloseClicked.Invoke();
    });
    Label("Text", closeObject, {0, 0}, {200, 88}, 40, kButtonText, true, "Close");
}

bool AdCard::Closable() const { return Time::unscaledTime + 1e-7 >= setup_.closableAt; }

std::string AdCard::TitleText() const { return "Ad \u00b7 " + setup_.kindLabel; }

// Seconds are rounded up, so 2.3 s left reads "3 s". Taking off the tolerance first keeps
// 3.00000005 at 3 instead of jumping to 4. The number shown is at least 1, since anything within
// the tolerance of zero has already returned the finished text.
std::string AdCard::CountdownText() const {
    double now = Time::unscaledTime;
    if (setup_.rewarded) {
        // The flag wins over the clock. Between the end of the countdown and MarkRewarded the card
        // reads "Ad finished", because time alone doesn't grant the reward.
        if (rewardGranted_) return "Reward granted";
        double left = setup_.countdownEnd - now;
        if (left <= 1e-7) return "Ad finished";
        return "Reward in " + std::to_string(static_cast<int>(std::ceil(left - 1e-7))) + " s";
    }
    double left = setup_.closableAt - now;
    if (left <= 1e-7) return "You can close the ad";
    return "Close in " + std::to_string(static_cast<int>(std::ceil(left - 1e-7))) + " s";
}

void AdCard::MarkRewarded() {
    rewardGranted_ = true;
    Refresh();
}

void AdCard::Close() {
    GameObject* card = gameObject();
    // A repeated Close returns here, so the renaming and the destroy request happen once per card.
    if (!card || card->destroyRequested()) return;
    // Out of sight and out of the path at once: a new card may open in the same frame.
    card->SetName(std::string(kCardName) + "(closed)");
    card->SetActive(false);
    GameObject::Destroy(card);
    Scene::MarkDirty();
}

void AdCard::Update() { Refresh(); }

// Each value is compared with what is already shown and written only on a change, so the call from
// Update does no needless work on the widgets. An ad that isn't rewarded keeps an empty hint.
void AdCard::Refresh() {
    if (Text* t = countdown_.Get()) {
        std::string text = CountdownText();
        if (t->text() != text) t->SetText(text);
    }
    if (Text* h = hint_.Get()) {
        std::string hint;
        if (setup_.rewarded) hint = rewardGranted_ ? "Close the ad to continue" : "Closing now gives no reward";
        if (h->text() != hint) h->SetText(hint);
    }
    if (Button* b = close_.Get()) {
        bool closable = Closable();
        if (b->interactable() != closable) b->SetInteractable(closable);
    }
}

} // namespace qg::sdk
