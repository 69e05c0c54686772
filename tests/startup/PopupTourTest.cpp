// Every popup a player can reach, opened in turn in the running game (in English, French and
// Japanese, on a tall and on a small phone window), each checked as laid out on screen: no text
// runs out of its rect or off the plate or button it is written on, breaks a word, or runs into
// another text of its piece; titles stand out from their headers; buttons lie on the screen,
// apart from each other and not across another piece's labelled plate. QG_KEEP_SHOTS=<folder>
// keeps a screenshot of each for a look.
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/NoNetworkTip.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameToolManager.h"
#include "board/MapManager.h"
#include "platform/device/AppSettings.h"
#include "platform/render/Renderer.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Image.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Text.h"
#include "progression/ExtraLevelManager.h"
#include "progression/SpecialLevelManager.h"
#include "startup/PlayingTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

struct Tour {
    const char* language;  // the device language setting
    const char* tag;       // in the screenshots' names
    int width, height;
};

void PrintTo(const Tour& t, std::ostream* out) { *out << t.language << " " << t.width << "x" << t.height; }

// A text may run this far (canvas units of the 1080-wide design) past a rect before it shows.
constexpr float kSlack = 4;

bool Inside(const qg::Rect& inner, const qg::Rect& outer, float slack) {
    return inner.xMin() >= outer.xMin() - slack && inner.xMax() <= outer.xMax() + slack &&
           inner.yMin() >= outer.yMin() - slack && inner.yMax() <= outer.yMax() + slack;
}

bool Below(qg::Transform* t, qg::Transform* ancestor) {
    for (qg::Transform* p = t ? t->parent() : nullptr; p; p = p->parent())
        if (p == ancestor) return true;
    return false;
}

// The rect that a text takes when drawn: its preferred size placed in its rect by its
// alignment, in the rect's own units.
qg::Rect DrawnBox(const qg::Text& text) {
    const qg::Rect r = text.rectTransform()->rect();
    const float w = text.layout().wrap ? std::min(text.preferredWidth(), r.width) : text.preferredWidth();
    const float h = text.preferredHeight();
    const int a = static_cast<int>(text.alignment());
    const float x = a % 3 == 0 ? r.x : a % 3 == 1 ? r.x + (r.width - w) / 2 : r.xMax() - w;
    const float y = a / 3 == 0 ? r.yMax() - h : a / 3 == 1 ? r.y + (r.height - h) / 2 : r.y;
    return {x, y, w, h};
}

// A word of a wrapping text that is wider than the rect gets broken inside it; texts in scripts
// written without spaces break anywhere.
std::string BrokenWord(const qg::Text& text) {
    const std::string& all = text.text();
    if (!text.layout().wrap || std::any_of(all.begin(), all.end(), [](char c) { return static_cast<unsigned char>(c) >= 0xE3; }))
        return {};
    qg::TextLayout word = text.layout();
    word.wrap = false;
    const float width = text.rectTransform()->rect().width;
    for (std::size_t start = 0; start < all.size();) {
        std::size_t end = std::min(all.find_first_of(" \n", start), all.size());
        word.text = all.substr(start, end - start);
        if (!word.text.empty() && qg::Renderer::Current()->MeasureText(word, 0).x > width + kSlack) return word.text;
        start = end + 1;
    }
    return {};
}

double Linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(double r, double g, double b) { return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b); }

class PopupTourTest : public PlayingTest, public ::testing::WithParamInterface<Tour> {
protected:
    PopupTourTest() {
        windowWidth_ = GetParam().width;
        windowHeight_ = GetParam().height;
    }
    void BeforeStart() override {
        savedLanguage_ = qg::AppSettings::Get("language");
        qg::AppSettings::Set("language", GetParam().language);
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
    void TearDown() override {
        GameWithServerTest::TearDown();
        qg::AppSettings::Set("language", savedLanguage_);
    }

    qg::GameObject* Opened(const std::string& name) const {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name) return entry.Get();
        return nullptr;
    }
    std::string ShotName(const std::string& what) const {
        return "tour-" + what + "-" + GetParam().tag + "-" + std::to_string(windowWidth_) + ".png";
    }

    // How much a title stands out from what is behind it: the screen is drawn with it and
    // without it; of the pixels that change (its glyphs), nine in ten stand out at least this much.
    double Contrast(qg::Text& text) {
        qg::Renderer& renderer = host_->engine().renderer();
        const qg::Rect r = text.rectTransform()->WorldRect();
        const qg::Vec2 a = renderer.CanvasToPixel({r.xMin(), r.yMax()});
        const qg::Vec2 b = renderer.CanvasToPixel({r.xMax(), r.yMin()});
        const qg::PixelSize out = renderer.OutputSize();
        const int x0 = std::clamp(static_cast<int>(a.x), 0, out.width), x1 = std::clamp(static_cast<int>(b.x), 0, out.width);
        const int y0 = std::clamp(static_cast<int>(a.y), 0, out.height), y1 = std::clamp(static_cast<int>(b.y), 0, out.height);
        host_->engine().DrawNow();
        const std::vector<std::uint8_t> with = renderer.ReadPixels();
        const qg::Color color = text.color();
        text.SetColor({color.r, color.g, color.b, 0});
        host_->engine().DrawNow();
        const std::vector<std::uint8_t> without = renderer.ReadPixels();
        text.SetColor(color);
        const double lum = Luminance(color.r * 255, color.g * 255, color.b * 255);
        std::vector<double> ratios;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * out.width + x) * 4;
                int change = 0;
                for (int c = 0; c < 3; ++c) change = std::max(change, std::abs(with[i + c] - without[i + c]));
                if (change < 24) continue;
                const double back = Luminance(without[i], without[i + 1], without[i + 2]);
                ratios.push_back((std::max(lum, back) + 0.05) / (std::min(lum, back) + 0.05));
            }
        if (ratios.size() < 12) return 21;  // nothing of it shows
        std::sort(ratios.begin(), ratios.end());
        return ratios[ratios.size() / 10];
    }

    // Whether the object is a cell of a list (or in one): cells scroll in and out of view.
    static bool InList(qg::GameObject* root, qg::Transform* t) {
        for (qg::ScrollRect* list : root->GetComponentsInChildren<qg::ScrollRect>())
            if (list->content() && Below(t, list->content())) return true;
        return false;
    }

    // Where a rect lies on the screen, in pixels.
    qg::Rect PixelRect(qg::RectTransform* rt) {
        qg::Renderer& renderer = host_->engine().renderer();
        const qg::Rect world = rt->WorldRect();
        const qg::Vec2 a = renderer.CanvasToPixel({world.xMin(), world.yMax()});
        const qg::Vec2 b = renderer.CanvasToPixel({world.xMax(), world.yMin()});
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
    }

    // What a player would see is wrong with the object's layout on screen.
    void ExpectLaidOut(qg::GameObject* root, const std::string& what) {
        ASSERT_NE(root, nullptr) << what;
        qg::Renderer& renderer = host_->engine().renderer();
        const qg::PixelSize screen = renderer.OutputSize();

        struct Drawn {
            qg::Text* text;
            qg::Rect world;
        };
        std::vector<Drawn> texts;
        for (qg::Text* text : root->GetComponentsInChildren<qg::Text>()) {
            if (text->text().empty() || text->color().a <= 0) continue;
            const qg::Rect rect = text->rectTransform()->rect();
            const qg::Rect drawn = DrawnBox(*text);
            const qg::Vec2 wa = text->transform()->TransformPoint({drawn.xMin(), drawn.yMin()});
            const qg::Vec2 wb = text->transform()->TransformPoint({drawn.xMax(), drawn.yMax()});
            texts.push_back({text, {std::min(wa.x, wb.x), std::min(wa.y, wb.y), std::abs(wb.x - wa.x), std::abs(wb.y - wa.y)}});
            EXPECT_TRUE(Inside(drawn, rect, kSlack))
                << what << ": \"" << text->text() << "\" at " << text->gameObject()->Path() << " needs " << drawn.width << " x "
                << drawn.height << ", its rect is " << rect.width << " x " << rect.height;
            EXPECT_EQ(BrokenWord(*text), "") << what << ": \"" << text->text() << "\" at " << text->gameObject()->Path()
                                             << " breaks a word";
            // The plate or button it is written on holds it too (a caption below an icon is
            // written beside it, not on it).
            auto* parent = dynamic_cast<qg::RectTransform*>(text->transform()->parent());
            if (!parent || !parent->gameObject()->GetComponent<qg::Graphic>()) continue;
            if (!parent->rect().Contains(parent->InverseTransformPoint(text->transform()->TransformPoint(rect.center()))))
                continue;
            const qg::Vec2 a = parent->InverseTransformPoint(text->transform()->TransformPoint({drawn.xMin(), drawn.yMin()}));
            const qg::Vec2 b = parent->InverseTransformPoint(text->transform()->TransformPoint({drawn.xMax(), drawn.yMax()}));
            const qg::Rect inParent{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
            const qg::Rect p = parent->rect();
            EXPECT_TRUE(Inside(inParent, p, kSlack))
                << what << ": \"" << text->text() << "\" at " << text->gameObject()->Path() << " runs out of its "
                << parent->gameObject()->name();
        }

        // No text runs into another of its piece (a button, a card, a row): their glyphs' boxes
        // keep apart. Copies of one text for a toggle's two states are drawn in one place.
        auto nearby = [](qg::Transform* a, qg::Transform* b) {
            qg::Transform* pa = a->parent();
            qg::Transform* pb = b->parent();
            return pa == pb || (pa && pb && pa->parent() == pb->parent()) || (pa && pa->parent() == pb) || (pb && pb->parent() == pa);
        };
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j) {
                if (texts[i].text->text() == texts[j].text->text()) continue;
                if (!nearby(texts[i].text->transform(), texts[j].text->transform())) continue;
                const qg::Rect& a = texts[i].world;
                const qg::Rect& b = texts[j].world;
                const float w = std::min(a.xMax(), b.xMax()) - std::max(a.xMin(), b.xMin());
                const float h = std::min(a.yMax(), b.yMax()) - std::max(a.yMin(), b.yMin());
                // Side by side on a line they keep a little space between them.
                EXPECT_FALSE(w > -kSlack && h > kSlack) << what << ": \"" << texts[i].text->text() << "\" at "
                                                       << texts[i].text->gameObject()->Path() << " runs into \""
                                                       << texts[j].text->text() << "\" at " << texts[j].text->gameObject()->Path();
            }

        struct Placed {
            qg::Button* button;
            qg::Rect pixels;
        };
        std::vector<Placed> buttons;
        for (qg::Button* button : root->GetComponentsInChildren<qg::Button>()) {
            auto* rt = button->rectTransform();
            const qg::Rect px = PixelRect(rt);
            if (px.width < 1 || px.height < 1) continue;
            // A backdrop that closes the popup covers the screen by design.
            if (px.width * px.height >= 0.8f * screen.width * screen.height) continue;
            // A view parked beside the screen until it slides in is not on show.
            if (px.xMax() <= 0 || px.xMin() >= screen.width || px.yMax() <= 0 || px.yMin() >= screen.height) continue;
            // The cells of a list scroll in and out of its viewport.
            if (InList(root, rt)) continue;
            EXPECT_TRUE(Inside(px, {0, 0, static_cast<float>(screen.width), static_cast<float>(screen.height)}, 1))
                << what << ": " << button->gameObject()->Path() << " lies off the screen at " << px.x << ", " << px.y << " ("
                << px.width << " x " << px.height << ")";
            buttons.push_back({button, px});
        }
        // Nor does a button lie across a labelled plate (a ribbon, a pill) of another piece.
        for (qg::Image* plate : root->GetComponentsInChildren<qg::Image>()) {
            qg::Transform* pt = plate->transform();
            bool labelled = false;
            for (int c = 0; c < pt->childCount(); ++c)
                if (auto* label = pt->GetChild(c)->gameObject()->GetComponent<qg::Text>())
                    labelled = labelled || (label->gameObject()->activeInHierarchy() && !label->text().empty());
            if (!labelled || plate->color().a <= 0 || plate->gameObject()->GetComponent<qg::Button>() || InList(root, pt)) continue;
            const qg::Rect pp = PixelRect(plate->rectTransform());
            for (const Placed& b : buttons) {
                qg::Transform* bt = b.button->transform();
                if (Below(bt, pt) || Below(pt, bt)) continue;
                const float w = std::min(pp.xMax(), b.pixels.xMax()) - std::max(pp.xMin(), b.pixels.xMin());
                const float h = std::min(pp.yMax(), b.pixels.yMax()) - std::max(pp.yMin(), b.pixels.yMin());
                EXPECT_FALSE(w > 2 && h > 2 && !Inside(b.pixels, pp, 0))
                    << what << ": " << b.button->gameObject()->Path() << " lies across " << plate->gameObject()->Path();
            }
        }
        for (std::size_t i = 0; i < buttons.size(); ++i)
            for (std::size_t j = i + 1; j < buttons.size(); ++j) {
                qg::Transform* ti = buttons[i].button->transform();
                qg::Transform* tj = buttons[j].button->transform();
                if (Below(ti, tj) || Below(tj, ti)) continue;
                const qg::Rect& a = buttons[i].pixels;
                const qg::Rect& b = buttons[j].pixels;
                const float w = std::min(a.xMax(), b.xMax()) - std::max(a.xMin(), b.xMin());
                const float h = std::min(a.yMax(), b.yMax()) - std::max(a.yMin(), b.yMin());
                EXPECT_FALSE(w > 2 && h > 2) << what << ": " << buttons[i].button->gameObject()->Path() << " and "
                                             << buttons[j].button->gameObject()->Path() << " overlap";
            }
    }

    // The popup's titles stand out from their headers.
    void ExpectTitlesReadable(qg::GameObject* root, const std::string& what) {
        for (qg::Text* text : root->GetComponentsInChildren<qg::Text>()) {
            if (text->text().empty() || text->color().a <= 0 || text->gameObject()->name().find("Title") == std::string::npos) continue;
            EXPECT_GE(Contrast(*text), 4.5) << what << ": \"" << text->text() << "\" at " << text->gameObject()->Path();
        }
    }

    // A picture of the screen when QG_KEEP_SHOTS asks for one (writing a picture of every popup
    // in every run would only slow the suite); the screen is drawn either way.
    void Look(const std::string& name) {
        if (std::getenv("QG_KEEP_SHOTS"))
            Shot(name);
        else
            host_->engine().DrawNow();
    }

    // Opens the popup by name, lets it come in, checks it, keeps a picture and closes it.
    void Visit(const char* name, const std::string& what, const char* settle = "0.8") {
        PopupManager* popups = GameConst::PopupMgr().Get();
        popups->ShowPopup(name);
        ASSERT_EQ(Do(std::string("wait ") + settle), "ok");
        qg::GameObject* popup = Opened(name);
        ASSERT_NE(popup, nullptr) << what;
        ExpectLaidOut(popup, what);
        ExpectTitlesReadable(popup, what);
        Look(ShotName(what));
        popups->ClosePopup(name);
        ASSERT_EQ(Do("wait 0.1"), "ok");
    }

    std::string savedLanguage_;
};

} // namespace

TEST_P(PopupTourTest, EveryPopupFitsItsTextsAndButtonsOnTheScreen) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    qg::AppSettings::Set("gallery_dir", (host_->dataDir() / "pictures").string());

    // Over the lobby: the settings, the player, the side modes and the collections.
    for (const char* name : {UIConst::SettingPopup, UIConst::UIPlayerInfo, UIConst::DailyRewardPopup, UIConst::UIPiggyBank,
                             UIConst::UIGameLottery, UIConst::GameHistory, UIConst::UIExtraLevel, UIConst::UIWallPackPopup,
                             UIConst::UISvip, UIConst::SupremePassPopup, UIConst::UIGalleryPopup, UIConst::UIOurStory,
                             UIConst::UISecretLover, UIConst::UIAlbumPop, UIConst::InGameSpecial, UIConst::UIShowMovie})
        ASSERT_NO_FATAL_FAILURE(Visit(name, name));

    // The ad countdowns, looked at before they end in an ad.
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::AdCountdownPopup, "AdCountDown", "1"));
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::AdCountDownForce, "AdCountDownForce", "1"));

    // The side boards' results, won and lost.
    auto card = std::make_shared<ExtraLevelUIItem>(-1, 3, true, "coin", "qg_city", 300, 15, ExtraLevelUIItem::EmptyPhotoItem(), false);
    ExtraLevelManager::Instance().SelectExtraLevelUIItem = card;
    GameDataManager::GameType() = LevelType::Extra;
    for (bool win : {true, false}) {
        MapManager::isGameWin() = win;
        ASSERT_NO_FATAL_FAILURE(Visit(UIConst::UIExtraLevelResult, std::string("UIExtraLevelResult-") + (win ? "win" : "lost"), "1.5"));
    }
    GameConst::gameConfig()->SpecialLevelInfo.GameLevels = {12};
    SpecialLevelManager::Instance().GetGameLevel();
    GameDataManager::GameType() = LevelType::Special;
    for (bool win : {true, false}) {
        MapManager::isGameWin() = win;
        ASSERT_NO_FATAL_FAILURE(Visit(UIConst::UISpecialLevelResult, std::string("UISpecialLevelResult-") + (win ? "win" : "lost"), "1.5"));
    }
    MapManager::isGameWin() = false;
    GameDataManager::GameType() = LevelType::Normal;

    // The tip shown when a button needs the network.
    qg::GameObject* tip = nullptr;
    for (const auto& root : qg::Scene::Current().roots())
        if (root->GetComponent<NoNetworkTip>()) tip = root.get();
    ASSERT_NE(tip, nullptr);
    GameConst::Messenger().SendEvent(EventName::CHECK_PLAYER_NETWORK, 0);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    ASSERT_TRUE(tip->activeInHierarchy());
    ExpectLaidOut(tip, "NoNetworkTip");
    Look(ShotName("NoNetworkTip"));
    tip->SetActive(false);

    // The tutorial's tip over the lobby.
    GuidePopupManager* guides = GameConst::GuidePopupMgr().Get();
    guides->ShowPopup(UIConst::GuildPop);
    guides->ShowNextPopup();
    ASSERT_EQ(Do("wait 0.5"), "ok");
    ASSERT_FALSE(guides->queue().empty());
    ExpectLaidOut(guides->queue().front().Get(), "GuildPop");
    Look(ShotName("GuildPop"));
    qg::GameObject* guide = guides->queue().front().Get();
    guides->HidePopup();
    qg::GameObject::Destroy(guide);
    ASSERT_EQ(Do("wait 0.3"), "ok");

    // Over the board: the board's own popups, then the ends of a level.
    Click(Lobby()->BtnGame);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    Look(ShotName("board"));
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::SettingPopup, "Setting-board"));
    for (const char* tool : {"remove", "refresh", "undo"}) {
        GameToolManager::addToolType() = tool;
        ASSERT_NO_FATAL_FAILURE(Visit(UIConst::AddToolPopup, std::string("AddTool-") + tool));
    }
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::UIRevival, "UIRevival", "2.5"));
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::UIPassLevel, "UIPassLevel", "3.2"));
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::GameRevival, "GameRevival", "1.2"));
    ASSERT_NO_FATAL_FAILURE(Visit(UIConst::UIRevivalCd, "UIRevivalCd", "1.2"));
    for (bool win : {false, true}) {
        GameLevelInfoManager::IsGameWin() = win;
        MapManager::isGameWin() = win;
        ASSERT_NO_FATAL_FAILURE(Visit(UIConst::NewGameResult, std::string("NewGameResult-") + (win ? "win" : "lost"), "2"));
        ASSERT_NO_FATAL_FAILURE(Visit(UIConst::GameResultPopup, std::string("GameResult-") + (win ? "win" : "lost"), "2"));
    }
    GameLevelInfoManager::IsGameWin() = false;
    MapManager::isGameWin() = false;
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndWindows, PopupTourTest,
                         ::testing::Values(Tour{"English", "en", 540, 960}, Tour{"English", "en", 360, 640},
                                           Tour{"French", "fr", 540, 960}, Tour{"French", "fr", 360, 640},
                                           Tour{"Japanese", "ja", 540, 960}, Tour{"Japanese", "ja", 360, 640}),
                         [](const auto& info) { return std::string(info.param.tag) + "_" + std::to_string(info.param.width); });
