// displaywatch: ends the demo at once, with status 1, when its display goes away.
#pragma once

#include <SDL.h>

// Starts watching the connection to the display `window` is on (X11 or Wayland; elsewhere it
// does nothing). When the connection is lost, one line is logged and the process ends with
// status 1, whatever the program or the libraries below it were doing at the time.
void watchDisplayConnection(SDL_Window *window);

// The exit handler registered in place of SDL_Quit: SDL_Quit, unless the display of the
// watched window is gone, where SDL_Quit would wait for it for ever; the watch then ends the
// process.
void quitSdlUnlessDisplayLost();
