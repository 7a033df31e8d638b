// platform/nodisplaywatch: SDL shut down at exit where there is no display connection to lose:
// on Windows the end of the session comes as a quit event, and a page has no display.
#include <cstdlib>

#include "platform/displaywatch.h"

DisplayWatch *quitSdlAtExit() {
    atexit(SDL_Quit);
    return nullptr;
}

void watchDisplayConnection(DisplayWatch *, SDL_Window *) {}
