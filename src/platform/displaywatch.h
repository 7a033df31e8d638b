// platform/displaywatch: ends the demo at once, with status 1, when its display goes away.
// displaywatch.cpp watches X11 and Wayland; nodisplaywatch.cpp stands in where there is no
// display connection to lose (Windows, a page).
#pragma once

#include <SDL.h>

// What the watch of one window's display and the exit handler share.
struct DisplayWatch;

// Registers the exit handler that shuts SDL down, as SDL_Quit at exit would, unless the
// watched display is gone, where SDL_Quit would wait for it for ever; the watch then ends
// the process. Returns the watch, which watches nothing until watchDisplayConnection.
DisplayWatch *quitSdlAtExit();

// Starts watching the connection to the display `window` is on (X11 or Wayland; elsewhere it
// does nothing). When the connection is lost, one line is logged and the process ends with
// status 1, whatever the program or the libraries below it were doing at the time, SDL_Quit
// included.
void watchDisplayConnection(DisplayWatch *watch, SDL_Window *window);
