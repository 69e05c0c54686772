// From nothing to the first drawn frame of the game, as a whole process and headless: the
// engine boots as the game's program boots it, the start scene is built, the first frame runs
// the start-up (sound, music, loading overlay, saved state, services, configuration request)
// and the screen is drawn; then the program exits at once. Pair it with first_frame_bare
// (farm-bench ... --vs first_frame_bare). The configuration server is unreachable, so the
// built-in configuration is what the game takes. Prints the number of shared libraries
// mapped at the first frame. Takes the game's own --name=value settings (e.g. --data_dir=).
#include "MappedLibraries.h"

#include "platform/device/AppSettings.h"
#include "platform/host/Engine.h"
#include "platform/storage/Files.h"
#include "startup/StartScene.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    qg::AppSettings::Load(argc, argv);
    std::string dataDir = qg::AppSettings::Get("data_dir");
    bool ownDir = dataDir.empty();
    if (ownDir) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qg-first-frame-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) return 1;
        dataDir = pattern;
    }
    qg::Files::SetPersistentDataPath(dataDir);
    qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api");
    qg::Engine::Options options;
    options.headless = true;
    qg::Engine engine(options);
    StartScene::Build(engine);
    engine.loop().RunFrames(1);
    engine.DrawNow();
    std::printf("shared libraries at the first frame: %d\n", MappedSharedLibraries());
    std::fflush(stdout);
    if (ownDir) {
        std::error_code ec;
        std::filesystem::remove_all(dataDir, ec);
    }
    std::_Exit(0);  // tearing down is not part of starting
}
