// The level loop on the headless engine, against the local game server (in-process, on
// 127.0.0.1; its media are generated once, outside the timing, and shared by every iteration):
// - BM_StartToFirstBoard: a new player (fresh data folder: nothing stored, nothing cached, the
//   first-run story already seen) from the start scene to the first board that takes taps. The
//   loop is pumped on the manual clock (frames of 1/60 s while waiting for real I/O), so game
//   time runs ahead of wall time. Wall time (and game time) to (a) the configuration, (b) the
//   photos of level 1 up to the saved stage on the device (the overlay's last phase), (c) the
//   board with its tiles, slid in, overlay gone. The overlay's bar still has to fill after (b):
//   its designed speed is 0.4 of the bar per second from where it stands, which a window pays
//   in real time; "bar_left_s" is that time as the headless run saw it, "bar_left_window_s"
//   the same for a window, from the wall times and the bar's designed creeping speeds.
//   Argument 1: the install type is already known as non-organic (the configuration is asked
//   for at once); argument 0: a fresh install that has not heard from attribution yet (the
//   start-up waits 10 s of game time before it asks).
// - BM_FrameDuringStageChange: the in-game page with level 1's photo set, each photo a video of
//   the server's (720 x 1280) in the photo cache; the stage-0 video stands paused behind the
//   board. A stage change to stage 1 is sent, and every frame is timed from there until the
//   finish message plus 1 s: the loop's frame (update with the video players' own per-frame
//   work, routines, tweens, destruction) and a draw of the UI through the software renderer.
//   Frames are paced at 60 a second on the real clock, so the video decoders on their threads
//   get the time they would have in the game.
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/NewMapView.h"
#include "content-server/ContentServer.h"
#include "content-server/PhotoCatalog.h"
#include "content/RenderTexturePool.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/media/RenderTexture.h"
#include "platform/media/VideoPlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/RawImage.h"
#include "screens/Loading.h"
#include "startup/StartScene.h"

#include "BenchLocalServer.h"
#include "BenchLogCounter.h"
#include "startup/WireLinks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double ThreadCpu() { return CpuSeconds(CLOCK_THREAD_CPUTIME_ID); }
double ProcessCpu() { return CpuSeconds(CLOCK_PROCESS_CPUTIME_ID); }

// Of a sorted, non-empty list.
double Median(const std::vector<double>& sorted) { return sorted[sorted.size() / 2]; }
double Percentile99(const std::vector<double>& sorted) {
    return sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
}
std::vector<double> Sorted(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// ---- the local server, one for the program ------------------------------------------------------

using benchsupport::LocalServer;

using benchsupport::LogCounter;

template <class T>
T* FindIn(const qg::Ref<qg::RectTransform>& layer) {
    return layer ? layer->gameObject()->GetComponentInChildren<T>() : nullptr;
}

// Runs frames until nothing has been in flight for a second of frames, so that no transfer or
// task outlives the host.
void Settle(qg::Loop& loop) {
    int quiet = 0;
    loop.PumpUntil(
        [&] {
            quiet = qg::HttpClient::Main().InFlight() == 0 ? quiet + 1 : 0;
            return quiet >= 60;
        },
        30);
}

// ---- (1) start-up to the first board ------------------------------------------------------------

// The bar's designed speeds (Loading): time units per second over a bar of _allTime units.
constexpr double kBarBeforeConfig = 0.01 * 1 / 2;  // per second, up to 0.3
constexpr double kBarAfterConfig = 0.01 * 5 / 2;   // per second, up to 0.8 (creeping to 0.97)
constexpr double kBarLastPhase = 0.01 * 80 / 2;    // 0.4 of the bar per second

// Where the bar stands after `config` s without the configuration and `photos` s with it, on
// the real clock (the overlay's ceilings included).
double WindowBarAt(double config, double photos) {
    double bar = std::min(0.3, kBarBeforeConfig * config);
    double ceiling = 0.8;
    // The ceiling creeps 0.035 a second from 0.8 to 0.97 while the bar climbs towards it.
    const double step = 1.0 / 60;
    for (double t = 0; t < photos; t += step) {
        ceiling = std::min(ceiling + 0.035 * step, 0.97);
        if (bar <= ceiling) bar += kBarAfterConfig * step;
    }
    return std::min(bar, 1.0);
}

struct StartRun {
    double config = -1, photos = -1, pageOpen = -1, board = -1;      // wall s from the start
    double configGame = -1, photosGame = -1, pageGame = -1, boardGame = -1;  // game s
    double barAtPhotos = -1;
    int popups = 0, guides = 0;
    bool ok = false;
};

bool FirstPhotoCached() {
    V4PhotoManager* photos = V4PhotoManager::Instance();
    if (!photos) return false;
    const std::string tag = GameLevelInfoManager::Instance().GetCharacterTag(1);
    const int id = photos->GetPhotoId(1, 0, tag);
    if (id <= 0) return false;
    const fs::path dir = V4PhotoLoader::CacheDir();
    return fs::exists(dir / V4PhotoLoader::FileName(id, "v", "mp4")) &&
           fs::exists(dir / V4PhotoLoader::FileName(id, "s", "png"));
}

bool BoardTakesTaps() {
    auto* board = FindIn<NewMapView>(GameLayout::PageLayout());
    auto* page = FindIn<GamePage>(GameLayout::PageLayout());
    if (!board || !page || board->_mapItemGos.empty() || board->_isStageOver || page->IsChangingStage()) return false;
    qg::Transform* tiles = board->mapParentTrans.Get();
    if (!tiles || tiles->localPosition().y > -29.99f) return false;  // still sliding in
    return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0;
}

StartRun StartOnce(qg::ContentServer& server, bool installTypeKnown) {
    StartRun run;
    GameConst::gameConfig().reset();
    GameConst::isGetConfig() = false;
    GameDataManager::GameType() = LevelType::Normal;
    GameLevelInfoManager::IsInGame() = false;
    const auto start = Clock::now();
    {
        qg::HeadlessHost host;
        qg::AppSettings::Set("server_url", server.ApiUrl());
        qg::AppSettings::Set("device_server_url", server.BaseUrl());
        qg::AppSettings::Set("start_page", "");
        GameDataManager::Instance().SeverUrl = server.ApiUrl();
        if (installTypeKnown) qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
        GameDataManager::Instance().SetShowGameMovie();
        const double game0 = qg::Time::time;
        StartScene::Build(host.engine());
        auto mark = [&](double& wall, double& game) {
            wall = Seconds(Clock::now() - start);
            game = qg::Time::time - game0;
        };
        run.ok = host.loop().PumpUntil(
            [&] {
                if (run.config < 0 && GameConst::isGetConfig()) mark(run.config, run.configGame);
                if (run.photos < 0) {
                    Loading* overlay = FindIn<Loading>(GameLayout::TopLayout());
                    if (overlay && overlay->_stageFinish >= 80 && FirstPhotoCached()) {
                        mark(run.photos, run.photosGame);
                        run.barAtPhotos = std::min(overlay->_curTime / overlay->_allTime, 1.0f);
                    }
                }
                if (run.pageOpen < 0 && FindIn<GamePage>(GameLayout::PageLayout())) mark(run.pageOpen, run.pageGame);
                if (BoardTakesTaps()) {
                    mark(run.board, run.boardGame);
                    return true;
                }
                return false;
            },
            60);
        if (run.ok) {
            if (GameLayout::PopupLayout()) run.popups = GameLayout::PopupLayout()->childCount();
            if (GameLayout::GuideLayout()) run.guides = GameLayout::GuideLayout()->childCount();
        }
        // Outside the timing: the rest of the photos and the next level's go on downloading;
        // let them end before the host goes.
        Settle(host.loop());
    }
    GameLevelInfoManager::IsInGame() = false;
    GameConst::gameConfig().reset();
    GameConst::isGetConfig() = false;
    return run;
}

void BM_StartToFirstBoard(benchmark::State& state) {
    qg::ContentServer* server = LocalServer::Get("bench_level_loop").server();
    if (!server) {
        state.SkipWithError("the local content server did not start");
        return;
    }
    LogCounter log(false, 6);
    const bool installTypeKnown = state.range(0) != 0;
    std::vector<StartRun> runs;
    for (auto _ : state) {
        StartRun run = StartOnce(*server, installTypeKnown);
        if (!run.ok || run.config < 0 || run.photos < 0) {
            state.SkipWithError("no interactive board (or a milestone missed) within 60 s");
            break;
        }
        state.SetIterationTime(run.board);
        runs.push_back(run);
    }
    if (runs.empty()) return;
    auto median = [&](auto field) {
        std::vector<double> values;
        for (const StartRun& run : runs) values.push_back(field(run));
        return Median(Sorted(values));
    };
    state.counters["a_config_ms"] = median([](const StartRun& r) { return r.config * 1000; });
    state.counters["b_photos_ms"] = median([](const StartRun& r) { return r.photos * 1000; });
    state.counters["c_board_ms"] = median([](const StartRun& r) { return r.board * 1000; });
    state.counters["c_board_max_ms"] =
        std::max_element(runs.begin(), runs.end(), [](auto& x, auto& y) { return x.board < y.board; })->board * 1000;
    state.counters["page_open_ms"] = median([](const StartRun& r) { return r.pageOpen * 1000; });
    state.counters["game_a_s"] = median([](const StartRun& r) { return r.configGame; });
    state.counters["game_b_s"] = median([](const StartRun& r) { return r.photosGame; });
    state.counters["game_page_s"] = median([](const StartRun& r) { return r.pageGame; });
    state.counters["game_c_s"] = median([](const StartRun& r) { return r.boardGame; });
    state.counters["bar_at_b"] = median([](const StartRun& r) { return r.barAtPhotos; });
    // The bar's last phase as designed, from where the headless run had it...
    state.counters["bar_left_s"] = median([](const StartRun& r) { return (1 - r.barAtPhotos) / kBarLastPhase; });
    // ...and from where a window would have it after the same wall times.
    state.counters["bar_left_window_s"] = median([](const StartRun& r) {
        return (1 - WindowBarAt(r.config, r.photos - r.config)) / kBarLastPhase;
    });
    state.counters["popups_at_c"] = median([](const StartRun& r) { return r.popups; });
    state.counters["guides_at_c"] = median([](const StartRun& r) { return r.guides; });
    state.counters["warn_lines"] = log.Count();
}
BENCHMARK(BM_StartToFirstBoard)
    ->ArgName("known_install")
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_StartToFirstBoard)
    ->ArgName("known_install")
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// ---- (2) frames during the stage change ---------------------------------------------------------

int finishes = 0;
void OnStageFinish(std::uint32_t, const std::any&) { ++finishes; }

qg::VideoPlayer* PlayerIn(const qg::Ref<qg::Transform>& container) {
    qg::Transform* video = container ? container->Find("video") : nullptr;
    return video ? video->gameObject()->GetComponent<qg::VideoPlayer>() : nullptr;
}

// The page's container shows the video of `id`, prepared, visible.
bool ShowsVideo(const qg::Ref<qg::Transform>& container, int id) {
    qg::VideoPlayer* player = PlayerIn(container);
    if (!player || !player->isPrepared() || !player->gameObject()->activeSelf()) return false;
    if (player->url.find(V4PhotoLoader::FileName(id, "v", "mp4")) == std::string::npos) return false;
    auto* raw = player->gameObject()->GetComponent<qg::RawImage>();
    return raw && raw->color().a == 1.0f;
}

// The engine booted headless with the game's layers and managers (as the start-up makes them),
// level 1's set of three photos whose videos are the server's first three clips, stored in the
// photo cache, and the real "GamePage" opened on stage 0 with its board built and slid in.
struct StagePage {
    qg::HeadlessHost host;
    qg::Ref<GamePage> page;
    qg::Ref<NewMapView> board;
    std::vector<int> ids;
    std::string error;

    explicit StagePage(qg::ContentServer& server) {
        RenderTexturePool::Instance().Clear();
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        // The next level's preload, which the page starts, asks the local server.
        qg::AppSettings::Set("server_url", server.ApiUrl());
        GameLayout::CreateLayers(host.engine());
        qg::GameObject* main = qg::GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        GameConst::gameConfig() = GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
        if (!GameConst::gameConfig()) {
            error = "built-in configuration not read";
            return;
        }
        WireLinks();  // as the start scene does
        GameLevelInfoManager::SeedRandom(7);
        GameDataManager::Instance().SetGameLevel(1);
        GameLevelInfoManager::Instance().SaveStage(0);
        GameLevelInfoManager::IsInGame() = true;

        V4PhotoItem set;
        auto& list = set.Items[GameLevelInfoManager::Instance().GetCharacterTag(1)];
        for (int k = 0; k < 3; ++k) {
            const int id = qg::PhotoCatalog::kVideoIdBase + k;
            const fs::path clip = server.MediaDir() / qg::PhotoCatalog::VideoFile(k);
            std::error_code ec;
            fs::copy_file(clip, V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"),
                          fs::copy_options::overwrite_existing, ec);
            if (ec) {
                error = "cannot store the server's clip " + clip.string();
                return;
            }
            list.push_back(V4PhotoInfo{id, "", "", "", "", ""});
            ids.push_back(id);
        }
        V4PhotoManager::Instance()->SavePhotoItem(1, set);

        GameConst::PageMgr()->ShowPage("GamePage");
        host.loop().RunFrames(1);
        page = FindIn<GamePage>(GameLayout::PageLayout());
        if (!page) {
            error = "GamePage not opened";
            return;
        }
        board = page->gameObject()->GetComponentInChildren<NewMapView>();
        if (!host.loop().PumpUntil([&] { return page && ShowsVideo(page->transBg, ids[0]); }, 20)) {
            error = "the stage-0 video was not shown";
            return;
        }
        host.loop().Advance(1.5);  // the board is built and in
        Settle(host.loop());       // the next level's photos are in
        if (!board || board->_mapItemGos.empty()) error = "the board built no tiles";
    }
    ~StagePage() {
        if (page) Settle(host.loop());
    }
    StagePage(const StagePage&) = delete;
    StagePage& operator=(const StagePage&) = delete;
};

struct FrameSample {
    double wall = 0, drawWall = 0;  // µs
    double cpu = 0, drawCpu = 0;    // µs, main thread
    bool newPicture = false;        // a video player put a new picture into its texture
    bool finish = false;            // the finish message came in this frame
};

void BM_FrameDuringStageChange(benchmark::State& state) {
    qg::ContentServer* server = LocalServer::Get("bench_level_loop").server();
    if (!server) {
        state.SkipWithError("the local content server did not start");
        return;
    }
    LogCounter log(false, 6);
    StagePage scene(*server);
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    GameConst::Messenger().RegisterEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH, &OnStageFinish);
    qg::Loop& loop = scene.host.loop();
    qg::Engine& engine = scene.host.engine();
    engine.DrawNow();  // sprites and texts into their caches
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(qg::Loop::kFrameSeconds));

    std::vector<FrameSample> samples;
    samples.reserve(1 << 14);
    double offMainCpu = 0, transitionWall = 0, videoSeconds = 0;
    int picturesShown = 0;
    for (auto _ : state) {
        GamePage& page = *scene.page;
        qg::VideoPlayer* finished = PlayerIn(page.transBg);
        if (finished) videoSeconds += finished->length() - finished->time();
        const int finishesBefore = finishes;
        int framesAfterFinish = -1;
        double total = 0;
        const double processCpu0 = ProcessCpu(), threadCpu0 = ThreadCpu();
        const auto transitionStart = Clock::now();
        auto next = Clock::now();
        for (int f = 0; framesAfterFinish < 60; ++f) {
            if (f > 60 * 30) {
                state.SkipWithError("no finish message within 30 s");
                break;
            }
            qg::VideoPlayer* a = PlayerIn(page.transBg);
            qg::VideoPlayer* b = PlayerIn(page.transStageBg);
            const std::int64_t frameA = a ? a->frame() : -2, frameB = b ? b->frame() : -2;
            const std::string urlA = a ? a->url : std::string(), urlB = b ? b->url : std::string();

            FrameSample s;
            const auto start = Clock::now();
            const double cpuStart = ThreadCpu();
            if (f == 0) GameConst::Messenger().SendEvent(EventName::EVENT_GAME_CHANGE_STAGE, 1);
            loop.RunFrame(qg::Loop::kFrameSeconds);
            const auto drawStart = Clock::now();
            const double drawCpuStart = ThreadCpu();
            engine.DrawNow();  // the headless engine draws only when asked
            const auto end = Clock::now();
            const double cpuEnd = ThreadCpu();
            s.wall = std::chrono::duration<double, std::micro>(end - start).count();
            s.drawWall = std::chrono::duration<double, std::micro>(end - drawStart).count();
            s.cpu = (cpuEnd - cpuStart) * 1e6;
            s.drawCpu = (cpuEnd - drawCpuStart) * 1e6;
            s.newPicture = (a && (a->frame() != frameA || a->url != urlA)) || (b && (b->frame() != frameB || b->url != urlB));
            if (s.newPicture) ++picturesShown;
            if (framesAfterFinish < 0 && finishes > finishesBefore) {
                s.finish = true;
                framesAfterFinish = 0;
            } else if (framesAfterFinish >= 0) {
                ++framesAfterFinish;
            }
            samples.push_back(s);
            total += s.wall;
            next += period;
            std::this_thread::sleep_until(next);
        }
        offMainCpu += (ProcessCpu() - processCpu0) - (ThreadCpu() - threadCpu0);
        transitionWall += Seconds(Clock::now() - transitionStart);
        state.SetIterationTime(total / 1e6);
        if (finishes == finishesBefore) break;
        // Outside the timing: the board's new stage is in before the next change.
        loop.Advance(1.0);
    }
    GameConst::Messenger().UnRegisterEvent(EventName::EVENT_GAME_CHANGE_STAGE_FINISH, &OnStageFinish);
    if (samples.empty()) return;

    std::vector<double> frames, steps, draws, cpus, stepCpus, drawCpus, stepsWithPicture, stepsWithout;
    std::vector<double> stepCpusWithPicture, stepCpusWithout, drawsWithPicture, drawsWithout;
    double finishStep = 0;
    for (const FrameSample& s : samples) {
        frames.push_back(s.wall);
        draws.push_back(s.drawWall);
        steps.push_back(s.wall - s.drawWall);
        cpus.push_back(s.cpu);
        drawCpus.push_back(s.drawCpu);
        stepCpus.push_back(s.cpu - s.drawCpu);
        (s.newPicture ? stepsWithPicture : stepsWithout).push_back(s.wall - s.drawWall);
        (s.newPicture ? stepCpusWithPicture : stepCpusWithout).push_back(s.cpu - s.drawCpu);
        (s.newPicture ? drawsWithPicture : drawsWithout).push_back(s.drawCpu);
        if (s.finish) finishStep = std::max(finishStep, s.wall - s.drawWall);
    }
    // Per category (frames in which a video picture went into its texture, and the others):
    // median and p99 of the step's CPU time and the draw's CPU time.
    auto category = [&](const char* name, std::vector<double> values) {
        if (values.empty()) return;
        values = Sorted(values);
        state.counters[std::string(name) + "_median_us"] = Median(values);
        state.counters[std::string(name) + "_p99_us"] = Percentile99(values);
    };
    category("step_cpu_pic", stepCpusWithPicture);
    category("step_cpu_nopic", stepCpusWithout);
    category("draw_cpu_pic", drawsWithPicture);
    category("draw_cpu_nopic", drawsWithout);
    // What a picture's way into its texture costs alone: the texture upload of one frame of
    // that size (the copy into the texture, the opacity scan, the scaled copies dropped).
    if (qg::VideoPlayer* player = PlayerIn(scene.page->transBg); player && player->targetTexture) {
        const std::shared_ptr<qg::RenderTexture> target = player->targetTexture;
        state.counters["video_texture_w"] = target->width();
        state.counters["video_texture_h"] = target->height();
        auto probe = std::make_shared<qg::RenderTexture>(target->width(), target->height(), 0,
                                                         qg::RenderTextureFormat::Default);
        probe->Create();
        // Opaque pictures, as a video's are (the opacity scan reads every row). Eight of them
        // in turn are more than the cache holds, like pictures fresh from the decoder thread.
        const std::size_t bytes = static_cast<std::size_t>(target->width()) * target->height() * 4;
        std::vector<std::vector<std::uint8_t>> pictures(8, std::vector<std::uint8_t>(bytes, 255));
        std::vector<double> hot, cold;
        for (int i = 0; i < 40; ++i) {
            double before = ThreadCpu();
            probe->UpdatePixels(pictures[0]);
            hot.push_back((ThreadCpu() - before) * 1e6);
            before = ThreadCpu();
            probe->UpdatePixels(pictures[1 + i % 7]);
            cold.push_back((ThreadCpu() - before) * 1e6);
        }
        state.counters["upload_cpu_hot_us"] = Median(Sorted(hot));
        state.counters["upload_cpu_cold_us"] = Median(Sorted(cold));
    }
    frames = Sorted(frames), draws = Sorted(draws), steps = Sorted(steps);
    cpus = Sorted(cpus), drawCpus = Sorted(drawCpus), stepCpus = Sorted(stepCpus);
    state.counters["median_us"] = Median(frames);
    state.counters["p99_us"] = Percentile99(frames);
    state.counters["max_us"] = frames.back();
    state.counters["cpu_median_us"] = Median(cpus);
    state.counters["cpu_p99_us"] = Percentile99(cpus);
    state.counters["step_median_us"] = Median(steps);
    state.counters["step_p99_us"] = Percentile99(steps);
    state.counters["step_max_us"] = steps.back();
    state.counters["step_cpu_p99_us"] = Percentile99(stepCpus);
    state.counters["draw_median_us"] = Median(draws);
    state.counters["draw_p99_us"] = Percentile99(draws);
    state.counters["draw_cpu_p99_us"] = Percentile99(drawCpus);
    if (!stepsWithPicture.empty()) {
        stepsWithPicture = Sorted(stepsWithPicture);
        state.counters["step_pic_median_us"] = Median(stepsWithPicture);
        state.counters["step_pic_p99_us"] = Percentile99(stepsWithPicture);
    }
    if (!stepsWithout.empty()) {
        stepsWithout = Sorted(stepsWithout);
        state.counters["step_nopic_median_us"] = Median(stepsWithout);
        state.counters["step_nopic_p99_us"] = Percentile99(stepsWithout);
    }
    state.counters["finish_frame_step_us"] = finishStep;
    state.counters["frames"] = static_cast<double>(samples.size());
    state.counters["pictures_shown"] = picturesShown;
    if (transitionWall > 0) state.counters["off_main_cpu_pct"] = 100 * offMainCpu / transitionWall;
    if (state.iterations()) state.counters["video_left_s"] = videoSeconds / static_cast<double>(state.iterations());
    state.counters["warn_lines"] = log.Count();
}
BENCHMARK(BM_FrameDuringStageChange)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
