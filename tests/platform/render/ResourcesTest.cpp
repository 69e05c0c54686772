/*
 * Checks how Resources finds, caches, preloads and refuses texts, sprites and fonts by name, using
 * real files on disk and pixels read back from a headless renderer. The fixture builds a small
 * resources folder, points QUENBY_RESOURCES_DIR at it and creates a renderer; the last test runs
 * without the fixture, against the pictures in the source tree. Resources is used through static
 * calls, so its sprite cache outlives a single test and has to be cleared whenever the folder or
 * the expected pictures change. LoadSprite takes no renderer argument, so the tests depend on
 * which renderer is alive when it is called.
 */
#include "RenderTestSupport.h"
#include "platform/core/LogCapture.h"

#include "platform/media/Resources.h"
#include "platform/render/Renderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace qg;
using namespace rendertest;

namespace {

// A resources folder of its own, with a file beside it that names must never reach.
class ResourcesTest : public ::testing::Test {
protected:
    // An ASSERT that fails in here makes GoogleTest skip the test body, so tests can use renderer_
    // without checking it. Folders are created before the files in them because std::ofstream does
    // not create directories. Each stream is a temporary that closes at the end of its statement,
    // so the files are complete before anything loads them.
    void SetUp() override {
        root_ = dir_.Path() / "resources";
        std::filesystem::create_directories(root_ / "Config");
        std::filesystem::create_directories(root_ / "Notes");
        std::ofstream(root_ / "Config" / "gameConfig.json") << R"({"level":3})";
        std::ofstream(root_ / "Notes" / "hello.txt") << "hello";
        std::ofstream(dir_.Path() / "secret.json") << "secret";
        std::filesystem::create_directories(root_ / "Sprites" / "Icons");
        ASSERT_TRUE(WritePicture(root_ / "Sprites" / "dot.png", 3, 2, [](int, int) { return kGreen; }));
        std::ofstream(root_ / "Sprites" / "Icons" / "badge.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="8" height="6"><rect width="8" height="6" fill="#ff0000"/></svg>)";
        // Exists but cannot be decoded, which is a different failure from a name with no file.
        std::ofstream(root_ / "Sprites" / "broken.png") << "not a picture";
        ::setenv("QUENBY_RESOURCES_DIR", root_.c_str(), 1);
        // Sprites are cached by name, so a "dot" left from another folder would otherwise answer
        // for this one.
        Resources::ClearCache();
        renderer_ = MakeHeadless();
        ASSERT_TRUE(renderer_);
    }
    // Runs before the fixture's members are destroyed, so cached textures are dropped while
    // renderer_, if the test kept one, still exists.
    void TearDown() override {
        Resources::ClearCache();
        ::unsetenv("QUENBY_RESOURCES_DIR");
    }

    TempDir dir_;
    std::filesystem::path root_;
    std::unique_ptr<Renderer> renderer_;
};

} // namespace

TEST_F(ResourcesTest, LoadsTextsByNameWithTheirExtension) {
    EXPECT_EQ(Resources::LoadText("Config/gameConfig"), R"({"level":3})");
    EXPECT_EQ(Resources::LoadText("Config/gameConfig.json"), R"({"level":3})");
    // The extension may be left out for .txt as well as .json.
    EXPECT_EQ(Resources::LoadText("Notes/hello"), "hello");
    EXPECT_TRUE(Resources::Exists("Config/gameConfig"));
    // Exists takes the path from the resources root, whereas LoadSprite takes it from inside
    // Sprites.
    EXPECT_TRUE(Resources::Exists("Sprites/dot"));
    EXPECT_TRUE(Resources::Exists("Sprites/Icons/badge.svg"));

    LogCapture log;
    EXPECT_EQ(Resources::LoadText("Config/missing"), std::nullopt);
    EXPECT_FALSE(Resources::Exists("Config/missing"));
    EXPECT_TRUE(log.Contains("resource text not found: Config/missing"));
}

TEST_F(ResourcesTest, SpritesFromPngAndSvgAreCachedByName) {
    Texture dot = Resources::LoadSprite("dot");
    ASSERT_TRUE(dot.Valid());
    EXPECT_EQ(dot.Width(), 3);
    EXPECT_EQ(dot.Height(), 2);
    // Equal handles show that the second load came from the cache; the count of 2 below confirms
    // it added no entry.
    EXPECT_EQ(Resources::LoadSprite("dot"), dot);

    Texture badge = Resources::LoadSprite("Icons/badge");
    ASSERT_TRUE(badge.Valid());
    EXPECT_EQ(badge.Width(), 8);
    EXPECT_EQ(badge.Height(), 6);
    EXPECT_EQ(Resources::CachedSpriteCount(), 2u);

    // The view is 1080 by 1920 units centred on the origin, ten units to a pixel. The dot spans x
    // from -300 to -100, which is pixels 24 to 44 with 34 in the middle; the badge spans 100 to
    // 300, so its middle is 74. Both are centred on y = 0, pixel row 96.
    renderer_->DrawTexture(dot, {-300, -100, 200, 200});
    renderer_->DrawTexture(badge, {100, -100, 200, 200});
    EXPECT_PIXEL(*renderer_, 34, 96, kGreen);
    EXPECT_PIXEL(*renderer_, 74, 96, kRed);

    // A new renderer does not see textures of the old one.
    renderer_ = MakeHeadless();
    // The assignment above creates the new renderer before the old one is destroyed, so this also
    // checks that the old one's end leaves the new one usable for loading.
    Texture again = Resources::LoadSprite("dot");
    EXPECT_TRUE(again.Valid());
    EXPECT_EQ(again.RendererId(), renderer_->Id());
}

TEST_F(ResourcesTest, UnknownOrBrokenSpriteIsNullAndWarnedOnce) {
    LogCapture log;
    EXPECT_FALSE(Resources::LoadSprite("nothing").Valid());
    EXPECT_FALSE(Resources::LoadSprite("nothing").Valid());
    EXPECT_FALSE(Resources::LoadSprite("broken").Valid());
    EXPECT_FALSE(Resources::LoadSprite("broken").Valid());
    // Four loads but two warnings, one for each name: a failed load is remembered too.
    EXPECT_EQ(log.Count(Log::Level::Warn), 2);
    EXPECT_TRUE(log.Contains("sprite not found: nothing"));
}

// Draws the sprite over the whole output and reads the pixels back.
std::vector<std::uint8_t> DrawnAlone(Renderer& renderer, const Texture& sprite) {
    // A background that is not black lets differences in the alpha of translucent sprites show in
    // the result.
    renderer.Clear(Color(0.2f, 0.3f, 0.4f));
    renderer.DrawTexture(sprite, {-540, -960, 1080, 1920});
    return renderer.ReadPixels();
}

TEST_F(ResourcesTest, PreloadedSpritesMatchSpritesLoadedAtOnce) {
    // Translucent and opaque pictures of every kind the game ships.
    ASSERT_TRUE(WritePicture(root_ / "Sprites" / "fade.png", 7, 5, [](int x, int y) {
        // With x from 0 to 6, alpha falls from 255 to 135, so this picture has both opaque and
        // translucent columns.
        return Pixel{static_cast<std::uint8_t>(30 * x), static_cast<std::uint8_t>(40 * y), 200, static_cast<std::uint8_t>(255 - 20 * x)};
    }));
    ASSERT_TRUE(WritePicture(root_ / "Sprites" / "photo.jpg", 9, 6, [](int x, int y) {
        return Pixel{static_cast<std::uint8_t>(25 * x), 90, static_cast<std::uint8_t>(40 * y), 255};
    }, true));
    // The raw string needs its own delimiter because url(#g) followed by a quote would end a plain
    // one.
    std::ofstream(root_ / "Sprites" / "sky.svg") << R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="27" height="48">
        <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#BFE3FF"/>
        <stop offset="1" stop-color="#FFD6E8"/></linearGradient></defs>
        <rect width="27" height="48" fill="url(#g)"/><circle cx="9" cy="9" r="5" fill="#fff" fill-opacity="0.35"/></svg>)svg";
    for (const char* name : {"fade", "photo", "sky", "Icons/badge"}) {
        SCOPED_TRACE(name);
        Texture direct = Resources::LoadSprite(name);
        ASSERT_TRUE(direct.Valid());
        auto expected = DrawnAlone(*renderer_, direct);
        // Without this the sprite would still be cached and the preload below would do nothing.
        Resources::ClearCache();

        Resources::PreloadSprite(name);
        EXPECT_EQ(Resources::PreloadedSpriteCount(), 1u);
        Texture preloaded = Resources::LoadSprite(name);
        ASSERT_TRUE(preloaded.Valid());
        // Loading takes the preloaded picture over, so none is left waiting.
        EXPECT_EQ(Resources::PreloadedSpriteCount(), 0u);
        EXPECT_EQ(preloaded.Width(), direct.Width());
        EXPECT_EQ(preloaded.Height(), direct.Height());
        EXPECT_EQ(preloaded.IsOpaque(), direct.IsOpaque());
        EXPECT_TRUE(DrawnAlone(*renderer_, preloaded) == expected);
        Resources::ClearCache();
    }
}

TEST_F(ResourcesTest, ASpriteIsDecodedOnceHoweverOftenItIsPreloaded) {
    Resources::PreloadSprite("dot");
    Resources::PreloadSprite("dot");
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 1u);
    Texture dot = Resources::LoadSprite("dot");
    EXPECT_TRUE(dot.Valid());
    // Cached now: nothing more to decode.
    Resources::PreloadSprite("dot");
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 0u);
    EXPECT_EQ(Resources::LoadSprite("dot"), dot);

    // Without a renderer nothing is decoded ahead.
    renderer_.reset();
    Resources::PreloadSprite("Icons/badge");
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 0u);
}

TEST_F(ResourcesTest, PreloadedSpritesBelongToTheRendererThatDrawsThem) {
    Texture old = Resources::LoadSprite("dot");
    // Keeps the old renderer alive beside the new one, so that it can be destroyed after the
    // preloads. Its end must not take away the pictures waiting for the new renderer.
    auto first = std::move(renderer_);
    renderer_ = MakeHeadless();
    // The cached texture is the old renderer's: the sprite is decoded again for this one.
    Resources::PreloadSprite("dot");
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 1u);
    Resources::PreloadSprite("Icons/badge");
    first.reset();
    Texture dot = Resources::LoadSprite("dot");
    Texture badge = Resources::LoadSprite("Icons/badge");
    ASSERT_TRUE(dot.Valid());
    ASSERT_TRUE(badge.Valid());
    EXPECT_NE(dot, old);
    EXPECT_EQ(dot.RendererId(), renderer_->Id());
    EXPECT_EQ(badge.RendererId(), renderer_->Id());
}

TEST_F(ResourcesTest, PreloadedMissesWarnOnceWhenAskedFor) {
    LogCapture log;
    for (const char* name : {"nothing", "broken", "../secret"}) Resources::PreloadSprite(name);
    Resources::PreloadSprite("broken");
    // Preloading stays silent even for bad names; the warning comes when the sprite is really
    // asked for.
    EXPECT_EQ(log.Count(Log::Level::Warn), 0);
    // Six loads: "nothing" and "broken" warn once each and "../secret" warns twice, which makes
    // four.
    for (int i = 0; i < 2; ++i)
        for (const char* name : {"nothing", "broken", "../secret"}) EXPECT_FALSE(Resources::LoadSprite(name).Valid());
    EXPECT_EQ(log.Count(Log::Level::Warn), 4);  // the refused name is not cached: refused each time
    EXPECT_TRUE(log.Contains("sprite not found: nothing"));
    EXPECT_TRUE(log.Contains("sprite not decoded: broken.png"));
    EXPECT_TRUE(log.Contains("resource name refused: \"../secret\""));

    // Drawing a missing sprite leaves the output as it was.
    renderer_->DrawTexture(Resources::LoadSprite("broken"), {-540, -960, 1080, 1920});
    EXPECT_PIXEL(*renderer_, 54, 96, kBlack);
}

TEST_F(ResourcesTest, ClearingTheCacheDropsPreloadedSprites) {
    Resources::PreloadSprite("dot");
    Resources::ClearCache();
    EXPECT_EQ(Resources::PreloadedSpriteCount(), 0u);
    // The file turns from green to red after the preload, so a preloaded picture that survived the
    // clearing would show up as green.
    ASSERT_TRUE(WritePicture(root_ / "Sprites" / "dot.png", 3, 2, [](int, int) { return kRed; }));
    renderer_->DrawTexture(Resources::LoadSprite("dot"), {-540, -960, 1080, 1920});
    EXPECT_PIXEL(*renderer_, 54, 96, kRed);
}

TEST_F(ResourcesTest, NamesThatCouldLeaveTheFolderAreRefused) {
    // Without the check, the first two would reach secret.json beside the resources.
    const char* names[] = {"../secret", "Config/../../secret", "..", "/etc/passwd", "Config\\gameConfig", ""};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_EQ(Resources::LoadText(name), std::nullopt);
        EXPECT_FALSE(Resources::Exists(name));
        EXPECT_FALSE(Resources::LoadSprite(name).Valid());
        // One warning from each of the three calls above; the capture is new for each name, so
        // counts do not add up across names.
        EXPECT_EQ(log.Count(Log::Level::Warn), 3);
        EXPECT_TRUE(log.Contains("resource name refused"));
    }
    LogCapture log;
    EXPECT_TRUE(Resources::FontPath("../fonts/DejaVuSans").empty());
    // Two dots are refused only as a whole path component, not at the start of a longer name.
    EXPECT_TRUE(Resources::IsSafeName("Config/..hidden/file"));
}

TEST_F(ResourcesTest, FontsShippedWithTheGameComeFirst) {
    // Asked for before the fonts folder exists, so this is the fallback from outside the
    // resources. The test needs that font on the machine, since it is copied below.
    auto system = Resources::FontPath();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.filename(), "DejaVuSans.ttf");

    std::filesystem::create_directories(root_ / "fonts");
    std::filesystem::copy_file(system, root_ / "fonts" / "DejaVuSans.ttf");
    // The same font under another name is enough, as only the returned path is compared.
    std::filesystem::copy_file(system, root_ / "fonts" / "GameFont.ttf");
    EXPECT_EQ(Resources::FontPath(), root_ / "fonts" / "DejaVuSans.ttf");
    EXPECT_EQ(Resources::FontPath("GameFont"), root_ / "fonts" / "GameFont.ttf");

    LogCapture log;
    EXPECT_TRUE(Resources::FontPath("Missing").empty());
}

// The default image sprite of the game: a small white picture in the source tree.
TEST(ResourcesBuiltInTest, WhiteSpriteShipsWithTheGame) {
    ::unsetenv("QUENBY_RESOURCES_DIR");
    // Drops sprites cached from another folder, since the variable has just been unset.
    Resources::ClearCache();
    auto r = MakeHeadless();
    ASSERT_TRUE(r);
    Texture white = Resources::LoadSprite("white");
    ASSERT_TRUE(white.Valid());
    EXPECT_EQ(white.Width(), 4);
    EXPECT_EQ(white.Height(), 4);
    // The colour multiplies the picture, so white times (0, 0, 1) gives pure blue. The square
    // covers pixel columns 44 to 64, with 54 in the middle.
    r->DrawTexture(white, {-100, -100, 200, 200}, Color(0, 0, 1));
    EXPECT_PIXEL(*r, 54, 96, kBlue);
    // Clears the cached texture while r still exists, as r is destroyed when the test returns.
    Resources::ClearCache();
}
