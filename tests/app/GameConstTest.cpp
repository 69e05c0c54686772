#include "app/GameConst.h"

#include "platform/core/Routine.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace {

// Pictures on 127.0.0.1: "/large" answers 5000 bytes at once, "/slow" dribbles out a byte every
// 100 ms.
class PictureServer {
public:
    PictureServer() {
        server_.Get("/large", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'p'), "application/octet-stream");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            auto released = released_;
            res.set_chunked_content_provider("application/octet-stream", [released](std::size_t offset, httplib::DataSink& sink) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (*released || offset >= 1000) return false;
                return sink.write("p", 1);
            });
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::yield();
    }
    ~PictureServer() {
        *released_ = true;
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    httplib::Server server_;
    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
    int port_ = 0;
    std::thread thread_;
};

} // namespace

// A picture download that takes too long, or brings more than the media limit, is a failed
// download: the callback hears of it with no picture.
TEST(GameConstTest, PictureDownloadsEndAtTheMediaTimeOutAndTheMediaBodyLimit) {
    PictureServer server;
    qg::HeadlessHost host;
    qg::AppSettings::Set("media_timeout_seconds", "1");
    qg::AppSettings::Set("media_body_limit_bytes", "4096");
    for (const char* path : {"/slow", "/large"}) {
        SCOPED_TRACE(path);
        std::optional<bool> delivered; // whether the callback got a picture
        qg::RoutineHandle routine = qg::StartRoutine(GameConst::GetTexture2DByUrl(
            server.Url(path), [&delivered](qg::Texture texture) { delivered = static_cast<bool>(texture); }));
        ASSERT_TRUE(host.loop().PumpUntil([&] { return !routine.IsRunning(); }, 10));
        EXPECT_EQ(delivered, std::optional<bool>(false));
    }
}
