// image/decode: an image file's bytes decoded by SDL_image within a budget of memory.
#include "image/decode.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "platform/inputfile.h"
#include "image/stream.h"

// What a decode may take on top of what the demo held before: three times the largest
// image the driver holds, and room to work in. A progressive JPEG keeps every coefficient
// until its last scan, two bytes a sample: a CMYK one of the largest size needs twice the
// image for them, beside the image itself.
static const long long DECODE_WORKING_ROOM_BYTES = 256LL << 20;

static long long decodeMemoryBudget(long long largestSide) {
    return 3 * largestImageBytes(largestSide) + DECODE_WORKING_ROOM_BYTES;
}

// SDL_image's decode of the bytes; NULL, with SDL_image's error set, where it fails.
static SDL_Surface *decodeBytes(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        return NULL;
    }
    const char *dot = SDL_strrchr(filename, '.');
    return IMG_LoadTyped_RW(stream, 1, dot ? dot + 1 : "");
}

#ifdef _WIN32
// Windows has no limit a process sets on its own memory: there the declared-size and
// file-size checks alone bound a decode.
static SDL_Surface *decodeWithinBudget(const void *data, size_t size, const char *filename,
                                       long long) {
    return decodeBytes(data, size, filename);
}
#else
// Decoders allocate the image a file declares before they read its data: while one runs,
// the process may take on no more private memory than `budget`. False where no cap was
// set: where there is no /proc (a browser's page), or a tighter limit is set already.
static bool capDecoderMemory(long long budget, struct rlimit *previous) {
    // What the kernel counts against the limit now: the process's private writable memory.
    long long dataKiB = -1;
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) && sscanf(line, "VmData: %lld", &dataKiB) != 1) {
        }
        fclose(status);
    }
    if (dataKiB < 0 || getrlimit(RLIMIT_DATA, previous) != 0) {
        return false;
    }
    const long long cap = dataKiB * 1024 + budget;
    // A 32-bit CPU's limit may be too narrow for the cap: there it stays as it is.
    if (static_cast<long long>(static_cast<rlim_t>(cap)) != cap ||
        (previous->rlim_cur != RLIM_INFINITY && previous->rlim_cur <= static_cast<rlim_t>(cap))) {
        return false;
    }
    struct rlimit capped = *previous;
    capped.rlim_cur = static_cast<rlim_t>(cap);
    return setrlimit(RLIMIT_DATA, &capped) == 0;
}

static SDL_Surface *decodeWithinBudget(const void *data, size_t size, const char *filename,
                                       long long budget) {
    struct rlimit uncapped;
    const bool capped = capDecoderMemory(budget, &uncapped);
    SDL_Surface *surface = decodeBytes(data, size, filename);
    if (capped) {
        setrlimit(RLIMIT_DATA, &uncapped);
    }
    return surface;
}
#endif

SDL_Surface *decodeImage(const void *data, size_t size, const char *filename,
                         long long largestSide) {
    const long long budget = decodeMemoryBudget(largestSide);
    SDL_Surface *surface = decodeWithinBudget(data, size, filename, budget);
    if (surface) {
        return surface;
    }
    // SDL_image's "Out of memory" says which budget ran out.
    if (strcmp(IMG_GetError(), "Out of memory") == 0) {
        SDL_Log("Loading image %s failed with error: the decoder ran out of memory (it may take "
                "%lld MiB)",
                filename, budget >> 20);
    } else {
        SDL_Log("Loading image %s failed with error: %s", filename, IMG_GetError());
    }
    return NULL;
}
