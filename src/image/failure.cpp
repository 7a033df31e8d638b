// image/failure: the line a failed load of the picture ends with, whichever step failed.
#include <cstdarg>

#include "image/image.h"

void logImageFailure(const char *filename, const char *reason, ...) {
    char why[512];
    va_list arguments;
    va_start(arguments, reason);
    SDL_vsnprintf(why, sizeof why, reason, arguments);
    va_end(arguments);
    SDL_Log("Loading image %s failed with error: %s", filename, why);
}

void logLoadStopped(const char *filename) {
    logImageFailure(filename, "decoding was stopped by a request to quit");
}
