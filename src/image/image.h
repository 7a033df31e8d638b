// image: an image file turned into a surface, checked at each step before it costs more,
// on a thread of its own while the demo goes on answering its window.
#pragma once

#include <SDL.h>

// The CPU time a decode may take: what a file's contents cost (a vector image's shapes, a
// progressive JPEG's scans) no look at its header can bound. It grows with the pixels the
// header declares, generously enough for a CPU several times slower than today's or a run
// under valgrind: a plain photograph of the largest size takes a few seconds here.
const int DECODE_BASE_SECONDS = 10;
const int DECODE_SECONDS_PER_MEGAPIXEL = 2;

// True when the driver, whose largest texture side is `largestSide`, can hold a texture of
// this size; otherwise it logs the line GL's own refusal gives.
bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name);

// True once a quit has been asked for (SIGTERM, SIGINT, the window closed). SDL's events are
// read, none taken: the quit stays queued, and so does every other event, for the loop.
bool quitRequested();

// The line that ends a load stopped by a quit.
void logLoadStopped(const char *filename);

// Reads `filename` whole and decodes it, unless it is no file for a texture of at most
// `largestSide` a side: not a regular file, too large, a declared size too large or a format
// that is declined. The work runs on a thread of its own while this one reads the demo's
// events: a quit asked for meanwhile, a decode past its CPU time or a decoder that crashes
// ends it at once. NULL after logging why.
SDL_Surface *loadImage(const char *filename, long long largestSide);
