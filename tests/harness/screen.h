// screen: the demo's windows as its platform's screen shows them: finding them, giving
// them input, reading their pixels, and keeping pictures when a comparison fails.
#pragma once

#include "demo_process.h"

#include <SDL.h>
#include <string>

struct WindowInfo {
    std::string id; // as xwininfo prints it, e.g. 0x400002; empty on Wayland
    int x = 0, y = 0, width = 0, height = 0; // the contents, in screen coordinates
    // Where wine draws the frame, the top-level window around the contents' own: the one
    // that is focused and closed. Elsewhere the same as `id`.
    std::string frame;
};

// Looks up a top-level window of the demo's platform by its exact name. On Wayland no tool
// here reads a window's title: the window is the demo's drawing, found on the screen.
bool findWindow(const Demo &demo, const std::string &name, WindowInfo *window);
// Waits for the demo's top-level window named `name`; false if the demo ended or hung first.
bool waitForWindow(Demo &demo, const std::string &name, WindowInfo *window);
// The names of the top-level windows on the platform's screen, one a line.
std::string windowList(Platform platform);
// After the demo has ended: waits until its windows have left the screen, where the
// platform's screen keeps them until it composes again.
void waitUntilWindowsGone(const Demo &demo);

// Moves the pointer to a point on the demo's screen; each move is one motion event.
void movePointer(const Demo &demo, int x, int y);
// Before the case's demo starts: leaves the pointer of the platform's input server in the
// screen's bottom-right corner, off any window of the demo's, so that the case's first move
// is a motion wherever the case before left it (X sends nothing for a move to the same spot).
void parkPointer(Platform platform);
// Presses or releases the first mouse button where the pointer is.
void pressButton(const Demo &demo);
void releaseButton(const Demo &demo);
// Runs xdotool with `words` on the X server where the demo's input goes in; false (and a
// failure) where it fails.
bool xdotool(const Demo &demo, const std::string &words, int timeoutMs = HANG_GUARD_MS);
// Gives the window the focus and presses Return in it, as a user dismisses a box.
void pressReturnIn(const Demo &demo, const WindowInfo &window);
// Sends an X window the window manager's request to close, at once, whatever the demo is
// doing; false (and a failure) where it could not be sent.
bool sendCloseRequest(const Demo &demo, const WindowInfo &window);
// Asks the window to close as a user would: its close button, or the window manager's
// request. Returns the demo's line count once it settled before the request that closes
// it (0 if it did not).
size_t closeWindow(Demo &demo, const WindowInfo &window);

// The window's contents as the demo's screen shows them, in SDL_PIXELFORMAT_RGB24.
SDL_Surface *screenshotWindow(const Demo &demo, const WindowInfo &window);

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb &other) const {
        return r == other.r && g == other.g && b == other.b;
    }
    bool operator!=(const Rgb &other) const {
        return !(*this == other);
    }
};
Rgb pixelAt(const SDL_Surface *rgb24, int x, int y);
std::string toString(const Rgb &colour);

// Keeps a failed comparison's pictures in a folder of the running test: `actual`, `expected`
// and their difference (each channel's absolute difference, scaled up to be seen), as
// <name>-actual.png, <name>-expected.png and <name>-difference.png. Returns a line naming
// them, for the failure message.
std::string keepPictures(const std::string &name, SDL_Surface *actual, SDL_Surface *expected);
