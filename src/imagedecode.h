// imagedecode: an image file's bytes decoded by SDL_image within a budget of time and memory,
// in a process of its own that can be ended where a decoder runs away.
#pragma once

#include <SDL.h>

// The CPU time a decode may take before it is stopped. A vector image or a progressive JPEG
// costs what its contents say, which no look at its header can bound.
const int DECODE_TIME_LIMIT_SECONDS = 6;

// Starts the process that will decode the picture, while the demo is still one thread: a
// process forked later, from a demo whose other threads (the GL driver's, the display
// watch) may hold a lock of the allocator at that moment, could wait on it for ever. It
// waits for the one decode decodeImage hands it, and ends with the demo. Where none was
// started (or it was used), decodeImage forks one at the load. Nothing where the decode is
// in-process.
void startImageDecoder();

// Decodes the bytes of `filename` as IMG_Load would: by their contents, the name's extension
// deciding only for formats that have no signature. The decoder may take no more than the
// time limit and, on top of what the demo holds, three of the largest images the driver
// holds (`largestSide` squared) and some room to work in. A quit asked for meanwhile (SIGTERM,
// SIGINT, the window closed) stops it, and stays queued; other events stay queued too.
// NULL after logging why.
SDL_Surface *decodeImage(const void *data, size_t size, const char *filename,
                         long long largestSide);
