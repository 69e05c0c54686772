#pragma once
// The whole game, headless, against the local game server in-process: one server per test
// suite (its media generated once), a fresh host and start scene per test, and the automation
// driver. Derived fixtures set the player's saved state in BeforeStart.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "board/GameLevelInfoManager.h"
#include "content-server/ContentServer.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/VideoPlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "startup/StartScene.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <system_error>

// The first T below a layer, or null.
template <class T>
T* FindIn(const qg::Ref<qg::RectTransform>& layer) {
    return layer ? layer->gameObject()->GetComponentInChildren<T>() : nullptr;
}

// A video element that shows a picture of its video.
inline bool ShowsPicture(qg::Transform* video) {
    auto* player = video ? video->gameObject()->GetComponent<qg::VideoPlayer>() : nullptr;
    return player && video->gameObject()->activeInHierarchy() && player->isPrepared() && player->frame() >= 0;
}

class GameWithServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"startup_tests"};
        qg::AppSettings::Load(1, argv);  // the server reads the request key and the resources
        serverData_ = std::make_unique<qgtest::TempDir>("qg-game-server");
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = serverData_->Path();
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        server_.reset();
        serverData_.reset();
    }

    // The player's saved state, set after the host exists and before the start scene is built.
    virtual void BeforeStart() {}

    void SetUp() override {
        server_->ClearMisbehaviour();
        host_ = std::make_unique<qg::HeadlessHost>(windowWidth_, windowHeight_);
        qg::AppSettings::Set("server_url", server_->ApiUrl());
        qg::AppSettings::Set("device_server_url", server_->BaseUrl());
        qg::AppSettings::Set("start_page", "");  // the overlay chooses the first page
        qg::AppSettings::Set("ad_script", "watch");
        qg::AppSettings::Set("ad_watch_seconds", "3");
        GameDataManager::Instance().SeverUrl = server_->ApiUrl();
        qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
        BeforeStart();
        StartScene::Build(host_->engine());
        host_->loop().RunFrames(1);
        driver_ = std::make_unique<qg::AutomationDriver>(host_->engine());
    }
    void TearDown() override {
        // Photos of the next levels go on downloading; let them end before the host goes.
        Settle();
        driver_.reset();
        host_.reset();
    }

    // Runs frames until nothing has been in flight for a second of frames.
    void Settle() {
        int quiet = 0;
        host_->loop().PumpUntil(
            [&] {
                quiet = qg::HttpClient::Main().InFlight() == 0 ? quiet + 1 : 0;
                return quiet >= 60;
            },
            30);
    }
    std::string Do(const std::string& command) {
        std::ostringstream out;
        return driver_->Execute(command, out);
    }
    // A screenshot of the screen; QG_KEEP_SHOTS=<folder> keeps it for a look.
    void Shot(const std::string& name) {
        const std::filesystem::path file = host_->dataDir() / name;
        ASSERT_EQ(Do("screenshot " + file.string()), "ok");
        EXPECT_GT(std::filesystem::file_size(file), 1000u) << name;
        if (const char* keep = std::getenv("QG_KEEP_SHOTS")) {
            std::error_code ignored;
            std::filesystem::create_directories(keep, ignored);
            std::filesystem::copy_file(file, std::filesystem::path(keep) / name,
                                       std::filesystem::copy_options::overwrite_existing, ignored);
        }
    }
    void Click(qg::GameObject* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(Do("click " + target->Path()), "ok") << target->Path();
    }
    void Click(const qg::Ref<qg::Button>& button) {
        ASSERT_TRUE(button);
        Click(button->gameObject());
    }

    // The off-screen window's size in pixels: 540 x 960, or QG_WINDOW_SIZE=<W>x<H> (to look at
    // every screen small); a fixture may change it before SetUp.
    static std::pair<int, int> DefaultWindowSize() {
        int w = 540, h = 960;
        if (const char* size = std::getenv("QG_WINDOW_SIZE")) {
            int sw = 0, sh = 0;
            if (std::sscanf(size, "%dx%d", &sw, &sh) == 2 && sw >= 200 && sh >= 200) w = sw, h = sh;
        }
        return {w, h};
    }
    int windowWidth_ = DefaultWindowSize().first;
    int windowHeight_ = DefaultWindowSize().second;
    static inline std::unique_ptr<qgtest::TempDir> serverData_;
    static inline std::unique_ptr<qg::ContentServer> server_;
    std::unique_ptr<qg::HeadlessHost> host_;
    std::unique_ptr<qg::AutomationDriver> driver_;
};
