// SPDX-License-Identifier: GPL-3.0-or-later
// How the window's picture is drawn.
#include "platform/hosts/renderer_choice.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/hosts/display_probe.h"

namespace platform {

namespace {

// An OpenGL that is itself drawn by the processor (as on a virtual X server or
// a machine without a graphics driver) costs several threads' worth of work
// per picture; SDL's own software path then does the same job far cheaper.
bool glRunsOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) return false;
    using GetString = const unsigned char* (*)(unsigned);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (!getString) return false;
    const unsigned char* name = getString(0x1F01);  // GL_RENDERER
    if (!name) return false;
    const std::string description(reinterpret_cast<const char*>(name));
    for (const char* soft : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"})
        if (description.find(soft) != std::string::npos) return true;
    return false;
}

SDL_Renderer* createSoftwareRenderer(SDL_Window* window) {
    // Without this SDL would put the window's own surface on an OpenGL texture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

}  // namespace

SDL_Renderer* createRenderer(SDL_Window* window, Renderer choice) {
    if (choice == Renderer::Software) return createSoftwareRenderer(window);
    // A renderer the player chose through SDL's own setting is kept as it is.
    const bool sdlChooses = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (choice == Renderer::Auto && !sdlChooses && onlySoftwareOpenGl(window)) return createSoftwareRenderer(window);
    // No vsync: presents are already limited to the refresh rate, and a vsync
    // wait inside a driver may spin.
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // A device that turned out to have no OpenGL driver after all.
    if (renderer && choice == Renderer::Auto && !sdlChooses && glRunsOnTheProcessor(renderer)) {
        SDL_DestroyRenderer(renderer);
        renderer = nullptr;
    }
    if (!renderer && choice == Renderer::Accelerated)
        std::fprintf(stderr, "puffy_world: no accelerated renderer (%s); drawing in software\n", SDL_GetError());
    return renderer ? renderer : createSoftwareRenderer(window);
}

}  // namespace platform
