#include "platform/core/Log.h"
#include "platform/core/Loop.h"
#include "platform/device/AppSettings.h"
#include "platform/storage/Files.h"
#include "platform/storage/SettingsStore.h"

#include <SDL.h>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args = qg::AppSettings::Load(argc, argv);
    if (auto dataDir = qg::AppSettings::Get("data_dir"); !dataDir.empty()) qg::Files::SetPersistentDataPath(dataDir);
    qg::Log::SetFile(qg::Files::DataPath("quenby-glint.log"));
    qg::Log::Info("data folder: " + qg::Files::PersistentDataPath().string());

    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        qg::Log::Error(std::string("cannot start the video system: ") + SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quenby Glint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                          SDL_WINDOW_RESIZABLE);
    {
        qg::Loop loop;
        loop.AddHook(qg::FramePhase::Events, [&] {
            SDL_Event e;
            while (SDL_PollEvent(&e)) {
                if (e.type == SDL_QUIT) loop.Quit();
            }
        });
        loop.Run();
        qg::SettingsStore::Main().Save();  // a clean quit keeps everything written so far
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
