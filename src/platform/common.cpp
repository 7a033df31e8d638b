// platform/common: what every platform does alike: the video drivers offered, the context
// asked for, the error box, the look for a quit.
#include <SDL.h>
#include <string>

#include "platform/platform.h"
#include "platform/system.h"

// Where no display opens, SDL would fall back to a video driver that shows nothing, and the
// demo would run unseen until killed: unless the user names a driver (SDL_VIDEODRIVER), only
// those with a screen are tried, and when none starts SDL_Init fails with SDL's reason,
// naming them.
static void offerOnlyVisibleVideoDrivers() {
    if (SDL_getenv("SDL_VIDEODRIVER")) {
        return;
    }
    // libwayland finds its socket through one of these, and without any it prints an error
    // line of its own: SDL3, which tries Wayland first, would print it on every X11 session
    // without XDG_RUNTIME_DIR (one reached over ssh -X, say).
    const char *socket = SDL_getenv("WAYLAND_SOCKET");
    const char *display = SDL_getenv("WAYLAND_DISPLAY");
    const char *runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    const bool waylandReachable = socket != nullptr || (display != nullptr && display[0] == '/') ||
                                  (runtimeDir != nullptr && runtimeDir[0] == '/');
    std::string visible;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "wayland" && !waylandReachable) {
            continue;
        }
        if (name != "offscreen" && name != "dummy" && name != "evdev") {
            visible += (visible.empty() ? "" : ",") + name;
        }
    }
    SDL_SetHint("SDL_VIDEODRIVER", visible.c_str());
}

void chooseVideoDrivers() {
    offerOnlyVisibleVideoDrivers();
    requestEglDrivers();
}

void requestGlesContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, glesMajorVersion());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void showErrorBox(const char *message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", message, NULL) < 0) {
        SDL_Log("%s", message);
    }
}

bool quitRequested() {
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}
