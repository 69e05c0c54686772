#include "platform/core/Log.h"
#include "platform/core/Loop.h"

#include <SDL.h>

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        qg::Log::Error(std::string("cannot start the video system: ") + SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("Quenby Glint", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
    qg::Loop loop;
    loop.AddHook(qg::FramePhase::Events, [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) loop.Quit();
        }
    });
    loop.Run();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
