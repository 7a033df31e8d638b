// offscreen_gl: SDL's offscreen driver and a GLES context on it.
#include "offscreen_gl.h"

OffscreenGl createOffscreenGl(int majorVersion) {
    OffscreenGl gl;
    // Set before SDL_Init, which chooses the video driver.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return gl;
    }
    // The attributes must precede SDL_CreateWindow, which uses them to choose the window's GL
    // configuration.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, majorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    gl.window = SDL_CreateWindow("offscreen", 0, 0, 16, 16, SDL_WINDOW_OPENGL);
    gl.context = gl.window ? SDL_GL_CreateContext(gl.window) : nullptr;
    // Without a context the window goes too, so callers get both or neither; SDL stays initialised
    // until destroyOffscreenGl.
    if (!gl.context && gl.window) {
        SDL_DestroyWindow(gl.window);
        gl.window = nullptr;
    }
    return gl;
}

// The context goes before its window.
void destroyOffscreenGl(OffscreenGl gl) {
    if (gl.context) {
        SDL_GL_DeleteContext(gl.context);
    }
    if (gl.window) {
        SDL_DestroyWindow(gl.window);
    }
    SDL_Quit();
}
