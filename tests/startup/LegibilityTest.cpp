// What a player reads stands out from what is drawn behind it, measured on the rendered screen:
// the lobby's side-button labels over the wallpaper, and the board page's labels over the
// level's photo, each also over a plain white and a plain black photo (the photo is anyone's),
// at the default window and at a small phone's 360 x 640.
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/NewMapView.h"
#include "platform/core/Random.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "screens/HomePage.h"
#include "startup/GameWithServerTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr double kMinContrast = 4.5;
// Text smaller than this many pixels on a 360-pixel-wide window is too small to read.
constexpr float kMinPixelHeightSmall = 10;

double Linear(double channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(double r, double g, double b) { return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b); }
double Ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

struct Measure {
    double ratio = 1;  // nine in ten of the glyphs' pixels stand out at least this much
    int glyphPixels = 0;
};

class LegibilityTest : public GameWithServerTest, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    LegibilityTest() {
        windowWidth_ = GetParam().first;
        windowHeight_ = GetParam().second;
    }

    std::vector<std::uint8_t> Draw() {
        const auto file = host_->dataDir() / "legibility.png";
        EXPECT_TRUE(host_->engine().SaveScreenshot(file.string()));
        return host_->engine().renderer().ReadPixels();
    }

    // The screen is drawn with the text and without it: the pixels that change are its
    // glyphs, and what is under them without the text is its background.
    Measure Contrast(qg::Text& text) {
        qg::Renderer& renderer = host_->engine().renderer();
        const qg::Rect r = text.gameObject()->transform()->WorldRect();
        // A little wider than the rect: a label that runs over its rect is measured whole.
        const qg::Vec2 a = renderer.CanvasToPixel({r.xMin() - r.width * 0.25f, r.yMax() + r.height * 0.25f});
        const qg::Vec2 b = renderer.CanvasToPixel({r.xMax() + r.width * 0.25f, r.yMin() - r.height * 0.25f});
        const qg::PixelSize out = renderer.OutputSize();
        const int x0 = std::clamp(static_cast<int>(a.x), 0, out.width), x1 = std::clamp(static_cast<int>(b.x), 0, out.width);
        const int y0 = std::clamp(static_cast<int>(a.y), 0, out.height), y1 = std::clamp(static_cast<int>(b.y), 0, out.height);

        const std::vector<std::uint8_t> with = Draw();
        const qg::Color color = text.color();
        text.SetColor({color.r, color.g, color.b, 0});
        const std::vector<std::uint8_t> without = Draw();
        text.SetColor(color);

        const double textLum = Luminance(color.r * 255, color.g * 255, color.b * 255);
        std::vector<double> ratios;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * out.width + x) * 4;
                int change = 0;
                for (int c = 0; c < 3; ++c) change = std::max(change, std::abs(with[i + c] - without[i + c]));
                if (change < 24) continue;
                ratios.push_back(Ratio(textLum, Luminance(without[i], without[i + 1], without[i + 2])));
            }
        Measure m;
        m.glyphPixels = static_cast<int>(ratios.size());
        if (m.glyphPixels < 12) return m;  // nothing to see: the text does not show
        std::sort(ratios.begin(), ratios.end());
        m.ratio = ratios[ratios.size() / 10];
        return m;
    }

    // A plain photo of `color` laid over whatever `photoArea` shows (null: the photo as it is).
    void CoverPhoto(qg::Transform* photoArea, const qg::Color* color) {
        if (cover_) {
            cover_->SetActive(false);
            cover_ = nullptr;
        }
        if (!color || !photoArea) return;
        cover_ = qg::GameObject::Create("LegibilityCover", photoArea);
        cover_->transform()->SetAnchorMin({0, 0});
        cover_->transform()->SetAnchorMax({1, 1});
        cover_->transform()->SetOffsetMin({0, 0});
        cover_->transform()->SetOffsetMax({0, 0});
        auto* image = cover_->AddComponent<qg::Image>();
        image->SetSprite("white");
        image->SetColor(*color);
    }

    // Every label checked over the photo as it is, then over white and over black.
    void ExpectReadable(qg::Transform* photoArea, const std::vector<qg::Text*>& labels, const std::string& screen) {
        ASSERT_FALSE(labels.empty()) << screen;
        const qg::Color white{1, 1, 1, 1}, black{0, 0, 0, 1};
        const std::pair<const char*, const qg::Color*> backgrounds[] = {{"its photo", nullptr}, {"white", &white}, {"black", &black}};
        const float scale = host_->engine().renderer().CanvasScale();
        for (auto [name, color] : backgrounds) {
            CoverPhoto(photoArea, color);
            Shot(screen + "-over-" + (color ? name : "photo") + "-" + std::to_string(windowWidth_) + ".png");
            for (qg::Text* label : labels) {
                const Measure m = Contrast(*label);
                EXPECT_GE(m.ratio, kMinContrast) << screen << " over " << name << ": \"" << label->text() << "\" at "
                                                 << label->gameObject()->Path() << " (" << m.glyphPixels << " glyph pixels, " << m.ratio << " : 1)";
            }
        }
        CoverPhoto(photoArea, nullptr);
        if (windowWidth_ <= 360) {
            for (qg::Text* label : labels)
                EXPECT_GE(label->fontSize() * label->gameObject()->transform()->lossyScale().y * scale, kMinPixelHeightSmall)
                    << screen << ": \"" << label->text() << "\" is too small at " << windowWidth_ << " pixels wide";
        }
    }

    // The active texts with something to read under `root`, but those under `skip`.
    static std::vector<qg::Text*> Labels(qg::GameObject* root, const std::vector<std::string>& skip = {}) {
        std::vector<qg::Text*> labels;
        for (qg::Text* text : root->GetComponentsInChildren<qg::Text>()) {
            if (text->text().empty() || text->color().a <= 0) continue;
            const std::string path = text->gameObject()->Path();
            if (std::any_of(skip.begin(), skip.end(), [&](const std::string& s) { return path.find("/" + s + "/") != std::string::npos; }))
                continue;
            labels.push_back(text);
        }
        return labels;
    }

    qg::GameObject* cover_ = nullptr;
};

class LobbyLegibilityTest : public LegibilityTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
};

class BoardLegibilityTest : public LegibilityTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();  // straight to the first level's board
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
    }
};

TEST_P(LobbyLegibilityTest, SideButtonLabelsStandOutFromTheWallpaper) {
    auto lobby = [] { return FindIn<HomePage>(GameLayout::PageLayout()); };
    ASSERT_TRUE(host_->loop().PumpUntil(
        [&] { return lobby() && (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");
    qg::GameObject* page = lobby()->gameObject();
    std::vector<qg::Text*> labels;
    for (const char* column : {"LeftButtons", "RightButtons"}) {
        qg::Transform* buttons = page->transform()->Find(column);
        ASSERT_NE(buttons, nullptr) << column;
        for (qg::Text* t : Labels(buttons->gameObject())) labels.push_back(t);
    }
    EXPECT_GE(labels.size(), 10u);
    // The play button's level and progress, on the button's own face.
    qg::Transform* play = page->transform()->Find("BtnGame");
    ASSERT_NE(play, nullptr);
    for (qg::Text* t : Labels(play->gameObject())) labels.push_back(t);
    ExpectReadable(page->transform()->Find("Wallpaper"), labels, "lobby");
}

TEST_P(BoardLegibilityTest, PageLabelsStandOutFromThePhoto) {
    auto page = [] { return FindIn<GamePage>(GameLayout::PageLayout()); };
    ASSERT_TRUE(host_->loop().PumpUntil(
        [&] {
            NewMapView* board = FindIn<NewMapView>(GameLayout::PageLayout());
            return page() && board && !board->_mapItemGos.empty() &&
                   (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0);
        },
        60));
    ASSERT_EQ(Do("wait 1.5"), "ok");
    // The page's own labels; the tiles' marks are part of the tiles' art.
    const std::vector<qg::Text*> labels = Labels(page()->gameObject(), {"MapParent", "Pool", "SelectedParent"});
    ExpectReadable(page()->gameObject()->transform()->Find("PhotoArea"), labels, "board");
}

const std::pair<int, int> kWindows[] = {{540, 960}, {360, 640}};
std::string WindowName(const ::testing::TestParamInfo<std::pair<int, int>>& info) {
    return std::to_string(info.param.first) + "x" + std::to_string(info.param.second);
}
INSTANTIATE_TEST_SUITE_P(Windows, LobbyLegibilityTest, ::testing::ValuesIn(kWindows), WindowName);
INSTANTIATE_TEST_SUITE_P(Windows, BoardLegibilityTest, ::testing::ValuesIn(kWindows), WindowName);

} // namespace
