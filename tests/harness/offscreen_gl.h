// offscreen_gl: a current GLES context on SDL's offscreen driver, for the loaders' tests, the
// fuzz target and the benchmark's in-process pictures, none of which needs a display.
#pragma once

#include <SDL.h>

struct OffscreenGl {
    SDL_Window *window = nullptr;
    SDL_GLContext context = nullptr;
};

// Starts SDL's video on its offscreen driver and makes a GLES context of that major version
// (minor 0) current on a small window. Its context is null where a step failed, with
// SDL_GetError() saying why; destroyOffscreenGl ends it either way.
OffscreenGl createOffscreenGl(int majorVersion);
// Deletes the context and the window and quits SDL.
void destroyOffscreenGl(OffscreenGl gl);
