// input: the pointer events the benchmark sends the programs, through xdotool on the X
// server in DISPLAY. Nothing else moves the pointer there; the window's centre lies at the
// screen's centre, as there is no window manager.
#pragma once

// Beside the two points queuePointerMoves uses, at the screen's centre, where the window
// is.
void parkPointer();

// Outside any window, so that a program starting up sees no pointer events.
void parkPointerAside();

// `count` pointer moves at once, alternating between two neighbouring points, so that each
// is one motion event for the window there.
void queuePointerMoves(int count);
