/*
 * Tests the ToolUtil helpers against results worked out by hand or by a second, independent
 * calculation. Tests that need scene objects, textures or animation create a HeadlessHost first
 * and move time forward through its loop, so frames and dates come out the same on each run.
 * Several tests change state that outlives them, such as the random seed, the game configuration,
 * the picture dictionary, the URL opener and the wall clock. Where a test replaces one of the last
 * four, it puts back or clears the value before it ends.
 */
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/LanguageManager.h"
#include "app/ToolUtil.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/device/Application.h"
#include "platform/host/HeadlessHost.h"
#include "platform/render/Renderer.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/core/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives 0 to n - 1, all different, so that any misplaced item shows in a comparison. n must not be
// negative, because the cast to an unsigned size would turn it into a huge length.
std::vector<int> Iota(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// A canvas covering the reference size, as the game's canvas roots do.
qg::GameObject* MakeCanvas() {
    qg::GameObject* root = qg::GameObject::Create("Canvas");
    root->transform()->SetSizeDelta({1080, 1920});
    root->AddComponent<qg::Canvas>();
    return root;
}

} // namespace

TEST(ToolUtilTest, ShuffleSwapsFromTheEndWithOneDrawPerStep) {
    for (int n : {0, 1, 2, 5, 12}) {
        std::mt19937 generator(20240611u);
        // The copy has to be taken before the shuffle: both generators then start from the same
        // state, and the hand-written loop sees the same numbers as the shuffle.
        std::mt19937 reference = generator;
        std::vector<int> list = Iota(n);
        ToolUtil::Shuffle(list, generator);

        // By hand: k in [0, i], then swap i and k, for i = n - 1 down to 1.
        std::vector<int> expected = Iota(n);
        // The signed index matters for an empty list: i starts at -1 and the loop is skipped. One
        // item also takes no draw.
        for (int i = n - 1; i >= 1; --i) {
            // The bounds have to match those of the shuffle for the two generators to stay in
            // step.
            auto k = std::uniform_int_distribution<std::size_t>(0, static_cast<std::size_t>(i))(reference);
            std::swap(expected[static_cast<std::size_t>(i)], expected[k]);
        }
        EXPECT_EQ(list, expected) << n << " items";
        // Comparing the engines compares their whole state, so one draw too many or too few shows
        // even where the lists happen to agree.
        EXPECT_TRUE(generator == reference) << n << " items: not exactly n - 1 draws";
    }

    // The game's own generator, seeded.
    qg::Random::Seed(99);
    std::vector<int> list = Iota(9);
    ToolUtil::Shuffle(list, qg::Random{});
    // Seeding again rewinds the shared generator, so the loop below replays the draws the shuffle
    // has just used.
    qg::Random::Seed(99);
    std::vector<int> expected = Iota(9);
    // The upper bound of Range is exclusive, hence i + 1: the first step draws from 0 to 8 and may
    // leave item 8 where it is.
    for (int i = 8; i >= 1; --i) std::swap(expected[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(qg::Random::Range(0, i + 1))]);
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(std::is_permutation(list.begin(), list.end(), Iota(9).begin()));
}

TEST(ToolUtilTest, GetRandomNumberRoundsToCentsHalvesToEven) {
    // An empty range leaves nothing to chance: only the rounding is seen.
    struct Case {
        double value;
        double rounded;
    };
    // The eighths are exact in binary, so they are true ties: 0.125 is 12.5 cents and goes to the
    // even 12, while 0.375 is 37.5 cents and goes to the even 38. Rounding halves up would give
    // 0.13 for the first.
    const Case cases[] = {
        {0.125, 0.12}, {0.375, 0.38}, {0.625, 0.62}, {0.875, 0.88}, {-0.125, -0.12}, {2.5, 2.5}, {3.14159, 3.14},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(ToolUtil::GetRandomNumber(c.value, c.value), c.rounded) << c.value;

    for (int i = 0; i < 200; ++i) {
        double value = ToolUtil::GetRandomNumber(1, 2);
        ASSERT_GE(value, 1.0);
        ASSERT_LE(value, 2.0);
        // Most cent values have no exact binary form, so the value times 100 is compared with the
        // nearest whole number within a small tolerance.
        ASSERT_NEAR(value * 100, std::round(value * 100), 1e-9) << value;
    }
}

TEST(ToolUtilTest, ShowDYYFormatsTheValueWithTheMoneyText) {
    qg::HeadlessHost host;
    LanguageManager* language = qg::GameObject::Create("LanguageManager")->AddComponent<LanguageManager>();
    // Adding the component is enough to make it the shared instance. ShowDYY takes no language
    // manager as an argument, so the texts set below count only if this holds.
    ASSERT_EQ(LanguageManager::Instance().Get(), language);
    language->CurrentLanguage = "en";
    LogCapture log;
    struct Case {
        std::string format;
        std::string shown;
        bool warned;
    };
    // Doubled braces stand for literal ones, so {{{0}}} shows {1.5}. A positive width pads on the
    // left and a negative one on the right, while the N2 suffix leaves 1.5 unchanged. Text without
    // a placeholder hides the amount without a warning. A wrong index or broken braces fall back
    // to the bare number and warn once.
    const Case cases[] = {
        {"", "1.5", false},          {"${0}", "$1.5", false},       {"{0} USD", "1.5 USD", false},
        {"{{{0}}}", "{1.5}", false}, {"[{0,6}]", "[   1.5]", false}, {"[{0,-5}]", "[1.5  ]", false},
        {"{0:N2}", "1.5", false},    {"Free", "Free", false},       {"{1} USD", "1.5", true},
        {"{0", "1.5", true},         {"{0}}", "1.5", true},          {"{x}", "1.5", true},
    };
    for (const Case& c : cases) {
        language->localizedTexts["DYY"]["en"] = c.format;
        // The captured log keeps counting through all the cases, so each case looks only at the
        // difference.
        int before = log.Count(qg::Log::Level::Warn);
        EXPECT_EQ(ToolUtil::ShowDYY(1.5), c.shown) << "\"" << c.format << "\"";
        EXPECT_EQ(log.Count(qg::Log::Level::Warn) - before, c.warned ? 1 : 0) << "\"" << c.format << "\"";
    }
    language->localizedTexts["DYY"]["en"] = "{0} $";
    EXPECT_EQ(ToolUtil::GetDYY(), "{0} $");
    EXPECT_EQ(ToolUtil::ShowDYY(42), "42 $");
    EXPECT_EQ(ToolUtil::ShowDYY("abc"), "abc $");
    // A float has to be printed as a float: widened to double first, 0.1f could show as
    // 0.10000000149.
    EXPECT_EQ(ToolUtil::ShowDYY(0.1f), "0.1 $");
}

TEST(ToolUtilTest, PictureAndUrlLookupsGiveNothingForMissingOrEmptyEntries) {
    qg::HeadlessHost host;
    // This copies the shared pointer, which keeps the earlier configuration alive while the global
    // one is null or replaced.
    auto saved = GameConst::gameConfig();
    GameConst::gameConfig() = nullptr;
    EXPECT_EQ(ToolUtil::GetSpriteUrl("coin"), "");
    GameConst::gameConfig() = std::make_shared<GameConfig>();
    GameConst::gameConfig()->tpDic.insert_or_assign("coin", "https://cdn.test/coin.png");
    EXPECT_EQ(ToolUtil::GetSpriteUrl("coin"), "https://cdn.test/coin.png");
    EXPECT_EQ(ToolUtil::GetSpriteUrl("gem"), "");
    // Restored ahead of the ASSERT below, which could otherwise end the test with the temporary
    // configuration still in place.
    GameConst::gameConfig() = saved;

    const std::uint8_t white[4] = {255, 255, 255, 255};
    qg::Texture picture = qg::Renderer::Current()->CreateTextureFromRgba(1, 1, white);
    ASSERT_TRUE(picture.Valid());
    GameDataManager::tpDic()["coin"] = picture;
    // The key exists but holds an empty texture, which the lookup has to treat like the missing
    // "star".
    GameDataManager::tpDic()["gem"] = qg::Texture{};
    EXPECT_TRUE(ToolUtil::GetLoadSprite("coin") == picture);
    EXPECT_FALSE(ToolUtil::GetLoadSprite("gem").Valid());
    EXPECT_FALSE(ToolUtil::GetLoadSprite("star").Valid());
    GameDataManager::tpDic().clear();
}

TEST(ToolUtilTest, OpenUrlHandsOnlyWebPagesToTheBrowser) {
    std::vector<std::string> opened;
    qg::Application::SetUrlOpenerForTests([&opened](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    LogCapture log;
    ToolUtil::Instance().OpenUrl("https://quenby.test/privacy");
    ToolUtil::Instance().OpenUrl("file:///etc/passwd");
    ToolUtil::Instance().OpenUrl("--help");
    // The opener holds a reference to the local vector, so it has to be removed before that vector
    // goes out of scope.
    qg::Application::SetUrlOpenerForTests({});
    EXPECT_EQ(opened, (std::vector<std::string>{"https://quenby.test/privacy"}));
    EXPECT_GE(log.Count(qg::Log::Level::Warn), 2);
}

TEST(ToolUtilTest, BounceGrowsFiftyTallerThenSettlesBackAndClearsItsSequence) {
    qg::HeadlessHost host;
    qg::GameObject* canvas = MakeCanvas();
    qg::GameObject* button = qg::GameObject::Create("Image", canvas->transform());
    button->transform()->SetSizeDelta({200, 80});
    qg::Image* image = button->AddComponent<qg::Image>();
    ToolUtil& tools = ToolUtil::Instance();

    tools.SetBtnClickAni(image);
    EXPECT_TRUE(tools._animationSeq.IsActive());
    std::vector<float> heights;
    // 54 frames of 1/60 s cover the whole bounce, and index n holds the height after n + 1 frames.
    for (int frame = 0; frame < 54; ++frame) {  // 0.9 s
        host.loop().Advance(1.0 / 60);
        heights.push_back(button->transform()->sizeDelta().y);
        EXPECT_FLOAT_EQ(button->transform()->sizeDelta().x, 200);
    }
    // Out-quad up to 130 in 12 frames, then an out-elastic return that overshoots below 80.
    EXPECT_NEAR(heights[5], 80 + 50 * 0.75f, 0.01f);
    // Frame 12 is 0.2 s in, the end of the rise. The check before it is at 0.1 s, halfway, where
    // out-quad gives 1 - 0.5 * 0.5 = 0.75 and the height is 117.5.
    EXPECT_NEAR(heights[11], 130, 0.01f);
    EXPECT_EQ(*std::max_element(heights.begin(), heights.end()), heights[11]);
    EXPECT_LT(*std::min_element(heights.begin() + 12, heights.end()), 79);
    EXPECT_FLOAT_EQ(heights.back(), 80);
    // The field itself must be emptied, not just hold a finished sequence.
    EXPECT_FALSE(tools._animationSeq.Valid());
    qg::Vec3 scale = button->transform()->localScale();
    // The bounce works through the size setting and must leave the scale alone.
    EXPECT_EQ(scale, (qg::Vec3{1, 1, 1}));
    EXPECT_EQ(button->transform()->size(), (qg::Vec2{200, 80}));
}

TEST(ToolUtilTest, OverlappingBouncesAndStretchedRectsSettleWhereTheyBegan) {
    qg::HeadlessHost host;
    qg::GameObject* canvas = MakeCanvas();
    qg::GameObject* tapped = qg::GameObject::Create("Tapped", canvas->transform());
    tapped->transform()->SetSizeDelta({200, 80});
    // Anchored to the top and bottom of a 400-tall parent: 380 tall with a setting of -20.
    qg::GameObject* bar = qg::GameObject::Create("Bar", canvas->transform());
    bar->transform()->SetSizeDelta({300, 400});
    qg::GameObject* stretched = qg::GameObject::Create("Stretched", bar->transform());
    stretched->transform()->SetAnchorMin({0.5f, 0});
    stretched->transform()->SetAnchorMax({0.5f, 1});
    stretched->transform()->SetSizeDelta({100, -20});
    ASSERT_FLOAT_EQ(stretched->transform()->size().y, 380);
    ToolUtil& tools = ToolUtil::Instance();

    tools.SetBtnClickAni(tapped->AddComponent<qg::Image>());
    // The tools object has one sequence field for all buttons, so this call replaces the reference
    // to the first bounce while that bounce keeps running.
    tools.SetBtnClickAni(stretched->AddComponent<qg::Image>());
    host.loop().Advance(0.1);
    ASSERT_GT(tapped->transform()->sizeDelta().y, 110);
    tools.SetBtnClickAni(tapped->GetComponent<qg::Image>());  // a second tap mid-bounce
    // A separate reference, because the field is cleared when this bounce ends.
    qg::SequenceRef second = tools._animationSeq;
    // Now 0.95 s after the first two taps but 0.85 s after the repeated one. A bounce that ends
    // must not clear the field once it holds a newer sequence.
    host.loop().Advance(0.85);
    EXPECT_TRUE(tools._animationSeq.Valid());  // the first ended; the second still runs
    host.loop().Advance(0.1);
    EXPECT_FALSE(second.IsActive());
    EXPECT_FALSE(tools._animationSeq.Valid());
    // The repeated tap came at about 117 units of height, yet the tile returns to 80: the resting
    // height is kept, not the height at the moment of the tap.
    EXPECT_EQ(tapped->transform()->sizeDelta(), (qg::Vec2{200, 80}));
    // For a stretched rect the setting is an offset from the parent's height. Writing back the
    // real height of 380 would make it 780 tall.
    EXPECT_EQ(stretched->transform()->sizeDelta(), (qg::Vec2{100, -20}));
    EXPECT_FLOAT_EQ(stretched->transform()->size().y, 380);

    // A fresh bounce after the others starts from the resting size again.
    tools.SetBtnClickAni(tapped->GetComponent<qg::Image>());
    host.loop().Advance(0.2);
    EXPECT_NEAR(tapped->transform()->sizeDelta().y, 130, 0.01f);
    host.loop().Advance(0.8);
    EXPECT_EQ(tapped->transform()->sizeDelta(), (qg::Vec2{200, 80}));
}

TEST(ToolUtilTest, IsWithinSameDayFollowsTheLocalDateAcrossMidnight) {
    using namespace std::chrono;
    qg::HeadlessHost host;
    // 23:59:30 local on 14 March, two hours east of UTC.
    qg::Time::SetWallClock(std::make_shared<qg::ManualWallClock>(sys_days{2026y / 3 / 14} + 21h + 59min + 30s, 7200));
    ToolUtil& tools = ToolUtil::Instance();
    struct Case {
        const char* time;
        bool before;  // at 23:59:30
        bool after;   // a minute later, on the 15th
    };
    // Times without a zone are read as local, while a trailing Z means UTC, so 22:30Z falls on the
    // 15th. Empty, unreadable and impossible dates such as 30 February count as the same day at
    // both moments.
    const Case cases[] = {
        {"2026-03-14 00:00:00", true, false},  {"2026-03-14 23:59:59", true, false},
        {"2026-03-13 23:59:59", false, false}, {"2026-03-15 00:00:00", false, true},
        {"2026-03-14", true, false},           {"2026-03-14T22:30:00Z", false, true},  // 00:30 local
        {"", true, true},                      {"yesterday", true, true},
        {"2026-02-30 10:00:00", true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(tools.IsWithinSameDay(c.time), c.before) << c.time;
    // Advancing the loop also moves the wall clock, here to 00:00:30 on the 15th.
    host.loop().Advance(60);
    for (const Case& c : cases) EXPECT_EQ(tools.IsWithinSameDay(c.time), c.after) << c.time << " after midnight";
    qg::Time::SetWallClock(nullptr);
}

TEST(ToolUtilTest, CanvasPositionsGoThroughScreenPixelsIntoTheParentsSpace) {
    qg::HeadlessHost host;  // 540 x 960 pixels: half a pixel per canvas unit
    qg::GameObject* canvas = MakeCanvas();
    qg::GameObject* panel = qg::GameObject::Create("Panel", canvas->transform());
    panel->transform()->SetAnchoredPosition({-100, 0});
    panel->transform()->SetLocalScale({2, 2, 1});
    qg::GameObject* icon = qg::GameObject::Create("Icon", canvas->transform());
    icon->transform()->SetAnchoredPosition({100, 200});
    qg::Image* image = icon->AddComponent<qg::Image>();
    ToolUtil& tools = ToolUtil::Instance();

    // The canvas centre is pixel (270, 480). At half a pixel per unit, (100, 200) adds 50 to x and
    // takes 100 from y, because screen y grows downwards.
    qg::Vec2 screen = tools.GetCanvasPos(image);
    EXPECT_FLOAT_EQ(screen.x, 270 + 50);
    EXPECT_FLOAT_EQ(screen.y, 480 - 100);
    // The panel's offset is removed before its scale: (100 + 100) / 2 = 100 and (200 - 0) / 2 =
    // 100.
    qg::Vec2 local = tools.GetVector(icon, panel->transform());
    EXPECT_FLOAT_EQ(local.x, 100);
    EXPECT_FLOAT_EQ(local.y, 100);
    // Back on the canvas, the point is where the icon is.
    qg::Vec2 world = panel->transform()->TransformPoint(local);
    EXPECT_FLOAT_EQ(world.x, 100);
    EXPECT_FLOAT_EQ(world.y, 200);

    // No conversion: (0, 0).
    LogCapture log;
    EXPECT_EQ(tools.WordToCanvasPos(nullptr, screen, canvas->GetComponent<qg::Canvas>()), (qg::Vec2{0, 0}));
    // A scale of zero cannot be inverted, so no local point corresponds to the screen point.
    panel->transform()->SetLocalScale({0, 0, 1});
    EXPECT_EQ(tools.WordToCanvasPos(panel->transform(), screen, nullptr), (qg::Vec2{0, 0}));
    EXPECT_EQ(tools.GetVector(panel, canvas->transform()), (qg::Vec2{0, 0}));  // no image
    EXPECT_EQ(tools.GetCanvasPos(nullptr), (qg::Vec2{0, 0}));
}
