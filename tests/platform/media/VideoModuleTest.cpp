/*
 * Checks that the video module is brought into the process only when a video is first prepared,
 * and that a module which cannot be used gives an error event and a log message. One clip is
 * written for the whole suite; each test makes its own host and then calls Prepare, which pumps
 * that host's loop until the player reports. The module path belongs to the process and not to the
 * fixture, so TearDown sets it back after each test.
 */
#include "platform/core/LogCapture.h"

#include "platform/host/HeadlessHost.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoModule.h"
#include "platform/media/VideoPlayer.h"
#include "platform/scene/GameObject.h"
#include "support/VideoClip.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace qg;
namespace fs = std::filesystem;

namespace {

// Reads the kernel's list of mapped files, so the answer does not depend on what the module says
// of itself.
bool Mapped(const std::string& name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(name) != std::string::npos) return true;
    return false;
}

class VideoModuleTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "qg-video-module-XXXXXX").string();
        // mkdtemp writes the real name over the X's in place, so the pattern is a directory name
        // only after this call.
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        ASSERT_TRUE(qgtest::WriteVideoClip(Clip(), {.width = 64, .height = 32, .frames = 5, .fps = 10,
                                                    .pixel = [](int, int, int) { return qgtest::ClipRgb{200, 40, 40}; }}));
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void TearDown() override { VideoModule::UsePath(""); }
    static fs::path Clip() { return dir_ / "clip.mp4"; }

    // Prepares the clip on a new player; the first event it sends.
    std::string Prepare() {
        auto* player = GameObject::Create("Video")->AddComponent<VideoPlayer>();
        player->url = Clip().string();
        player->targetTexture = std::make_shared<RenderTexture>(64, 32, 0);
        std::string event;
        player->prepareCompleted.AddListener([&event](VideoPlayer*) { event = "prepared"; });
        player->errorReceived.AddListener([&event](VideoPlayer*, std::string) { event = "error"; });
        player->Prepare();
        // On a time-out the event stays empty, so the caller's comparison fails as well.
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return !event.empty(); }, 20));
        // Destroy is deferred; the frame that follows carries it out while `event`, which the
        // listeners hold by reference, still exists.
        GameObject::Destroy(player->gameObject());
        host_->loop().RunFrames(1);
        return event;
    }

    static inline fs::path dir_;
    std::unique_ptr<HeadlessHost> host_;
};

} // namespace

TEST_F(VideoModuleTest, LoadedOnlyForTheFirstVideoWhichPlaysThroughIt) {
    // Nothing of the engine has run yet: only an earlier test in this process can have loaded it.
    if (VideoModule::IsLoaded()) GTEST_SKIP() << "the module was loaded by an earlier test in this process";
    host_ = std::make_unique<HeadlessHost>();
    auto* idle = GameObject::Create("Idle")->AddComponent<VideoPlayer>();
    idle->url = Clip().string();
    // A player that only has a url must not load anything, however many frames pass.
    host_->loop().RunFrames(3);
    EXPECT_FALSE(VideoModule::IsLoaded());
    EXPECT_FALSE(Mapped(VideoModule::kFileName));

    EXPECT_EQ(Prepare(), "prepared");
    EXPECT_TRUE(VideoModule::IsLoaded());
    EXPECT_TRUE(Mapped(VideoModule::kFileName));
}

TEST_F(VideoModuleTest, AMissingOrForeignModuleFailsTheVideoAndTheGameGoesOn) {
    host_ = std::make_unique<HeadlessHost>();
    {
        std::ofstream notALibrary(dir_ / "text.so");
        notALibrary << "not a library\n";
    }
    struct Case {
        std::string path;
        std::string says;
    };
    // The first path has no file, the second a file that is no library, the third a library that
    // loads but is turned down.
    const Case cases[] = {
        {(dir_ / "missing.so").string(), "no video module at"},
        {(dir_ / "text.so").string(), "cannot load the video module"},
        {QG_OLD_VIDEO_MODULE, "of another build"},
    };
    for (const Case& c : cases) {
        VideoModule::UsePath(c.path);
        LogCapture log;
        EXPECT_EQ(Prepare(), "error") << c.path;
        EXPECT_TRUE(log.Contains("video playback is not available")) << c.path;
        EXPECT_TRUE(log.Contains(c.says)) << c.path;
        EXPECT_FALSE(VideoModule::IsLoaded());

        // The sound of a video goes the same way, with a message.
        std::vector<std::uint8_t> pcm;
        std::string error;
        EXPECT_FALSE(VideoDecoder::DecodeAudio(Clip().string(), {}, 1, nullptr, pcm, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    VideoModule::UsePath("");
    // A failed load is not final: with the path set back, the same process and host play the clip.
    EXPECT_EQ(Prepare(), "prepared");
}
