// image/decode: the picture's file read, checked and decoded by SDL_image, cheapest step first.
#include "image/decode.h"

#include <SDL_image.h>
#include <cstring>

#include "gl/texturesize.h"
#include "image/header.h"
#include "image/image.h"
#include "image/rules.h"
#include "image/stream.h"
#include "platform/inputfile.h"
#include "platform/platform.h"

// Formats whose SDL_image reader cannot be handed a file from anywhere: declined before it
// runs, with the line the demo gives for each. False, after logging, for those.
static bool acceptedFormat(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        logImageFailure(filename, "%s", SDL_GetError());
        return false;
    }
    bool accepted = false;
    if (IMG_isGIF(stream)) {
        // Always paletted, which the demo refuses after decoding; its reader (2.6) also
        // indexes outside its tables on some broken files.
        SDL_Log("Can't load image %s; it isn't a 24/32-bit image\n", filename);
    } else if (IMG_isXPM(stream) || IMG_isXCF(stream)) {
        // Their readers (2.6) read through null and past their buffers (XPM), or allocate
        // and loop for whatever a broken file claims (XCF, GIMP's own format).
        logImageFailure(filename,
                        "XPM and XCF files are not read: SDL_image's readers of them are unsafe");
    } else {
        accepted = true;
    }
    SDL_RWclose(stream);
    return accepted;
}

// SDL_image's decode of the bytes as IMG_Load would: by their contents, the name's extension
// deciding only for formats that have no signature. While it runs the demo may take on no
// more memory than the budget, so that a file that lies about its size fails as it asks for
// more.
static SDL_Surface *decodeWithinBudget(const void *data, size_t size, const char *filename,
                                       long long budget) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        logImageFailure(filename, "%s", SDL_GetError());
        return NULL;
    }
    const MemoryCap cap = capDecoderMemory(budget);
    SDL_Surface *surface = IMG_LoadTyped_RW(stream, 1, imageTypeOf(filename));
    uncapDecoderMemory(cap);
    if (!surface && strcmp(IMG_GetError(), "Out of memory") == 0) {
        // SDL_image's "Out of memory" says which budget ran out.
        logImageFailure(filename, "the decoder ran out of memory (it may take %lld MiB)",
                        budget >> 20);
    } else if (!surface) {
        logImageFailure(filename, "%s", IMG_GetError());
    }
    return surface;
}

// The steps on the file's bytes: the declared size checked, the formats declined, the decode.
static SDL_Surface *decodeImageBytes(const InputFile &file, const char *filename,
                                     long long largestSide, SDL_atomic_t *cpuLimitSeconds) {
    long long width = 0, height = 0;
    const bool declared =
        declaredImageSize(file.bytes, file.size, imageTypeOf(filename), &width, &height);
    // A size the driver would refuse is refused before the decoder allocates it.
    if (declared && !fitsTextureSize(width, height, largestSide, filename)) {
        return NULL;
    }
    if (!acceptedFormat(file.bytes, file.size, filename)) {
        return NULL;
    }
    if (declared) {
        SDL_AtomicSet(cpuLimitSeconds, decodeCpuLimitSeconds(width, height));
    }
    return decodeWithinBudget(file.bytes, file.size, filename, decodeMemoryBudget(largestSide));
}

SDL_Surface *decodeImageFile(const char *filename, long long largestSide,
                             SDL_atomic_t *cpuLimitSeconds) {
    InputFile file = readInputFile(filename, largestImageFileBytes(largestSide),
                                   "any image file the driver could hold");
    if (!file.bytes) {
        logImageFailure(filename, "%s", file.error);
        return NULL;
    }
    SDL_Surface *surface = decodeImageBytes(file, filename, largestSide, cpuLimitSeconds);
    destroyInputFile(&file);
    return surface;
}
