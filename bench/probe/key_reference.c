// SPDX-License-Identifier: GPL-3.0-or-later
/* The yardstick for the game's key-to-picture time: a trivial SDL2 program
 * whose window turns another colour at every key, drawn and presented at
 * once, through the same SDL and X server as the game. Ends after SECONDS.
 * Usage: key_reference SECONDS */
#include <SDL.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    const Uint32 seconds = argc > 1 ? (Uint32)atoi(argv[1]) : 60;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("REFERENCE", 0, 0, 640, 400, 0);
    SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : NULL;
    if (!renderer) return 1;
    int colour = 0;
    const Uint32 end = SDL_GetTicks() + seconds * 1000;
    while (SDL_GetTicks() < end) {
        SDL_Event e;
        int draw = 0;
        if (SDL_WaitEventTimeout(&e, 100)) {
            do {
                if (e.type == SDL_KEYDOWN) colour ^= 1, draw = 1;
                if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) draw = 1;
            } while (SDL_PollEvent(&e));
        }
        if (draw) {
            SDL_SetRenderDrawColor(renderer, colour ? 255 : 0, colour ? 255 : 0, 0, 255);
            SDL_RenderClear(renderer);
            SDL_RenderPresent(renderer);
        }
    }
    SDL_Quit();
    return 0;
}
