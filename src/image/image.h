// image: the picture's route from a file's name to a surface, checked at each step before it
// costs more, on a thread of its own while the demo goes on answering its window. The steps
// run one way: load.cpp (the thread and the wait) calls decode.cpp (the file read, its
// declared size, the formats declined, SDL_image's decode), which reads headers with
// header.cpp and hands SDL_image its bytes through stream.cpp.
#pragma once

#include <SDL.h>

// Reads `filename` whole and decodes it, unless it is no file for a texture of at most
// `largestSide` a side: not a regular file, too large, a declared size too large or a format
// that is declined. The work runs on a thread of its own while this one reads the demo's
// events: a quit asked for meanwhile, a decode past its CPU time or a decoder that crashes
// ends it at once. NULL after logging why.
SDL_Surface *loadImage(const char *filename, long long largestSide);

// The line that ends a failed load: "Loading image <filename> failed with error: <reason>".
void logImageFailure(const char *filename, SDL_PRINTF_FORMAT_STRING const char *reason, ...)
    SDL_PRINTF_VARARG_FUNC(2);

// The line that ends a load stopped by a quit.
void logLoadStopped(const char *filename);
