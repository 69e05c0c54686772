// The yardstick of first_frame_game: a bare SDL program that makes the same off-screen software
// output as the headless game (540 x 960, ARGB8888), clears it, presents once and exits.
// Prints the number of shared libraries mapped at that frame.
#include "MappedLibraries.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

int main(int, char**) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 540, 960, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
    if (!renderer) {
        std::fprintf(stderr, "no software renderer: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    std::printf("shared libraries at the first frame: %d\n", MappedSharedLibraries());
    std::fflush(stdout);
    std::_Exit(0);  // like the game's program: tearing down is not part of starting
}
