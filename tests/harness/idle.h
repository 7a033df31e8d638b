// idle: whether the demo has drawn a frame for every event sent to it so far.
#pragma once

#include "demo_process.h"

#include <cstddef>

// Waits until the demo has drawn a frame for every event the servers have sent it so far,
// and returns its line count then (0 if it ended or hung first). The evidence: after the
// platform's round trips to its servers, the demo's main thread sleeps in SDL's untimed
// wait for input, which SDL enters only when its own queue and the window system's are empty.
// `timeoutMs` bounds the wait, there only to stop a hang.
size_t waitForIdle(Demo &demo, int timeoutMs = PLATFORM_GUARD);

// True while the demo's main thread sleeps in SDL's untimed wait for input: start-up is
// over and every event it has read is drawn.
bool sleepsAwaitingInput(const Demo &demo);

// Waits for the demo's window, its first frame and then idle, sends it SIGTERM and waits
// for it to end; false, after failing the test with the step that did not happen, if any
// step did not.
bool drawThenSigterm(Demo &demo);
