// image/decode: the picture's file read, checked and decoded (by SDL_image, or by a browser's
// own decoders on a page), cheapest step first.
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
static bool acceptedFormat(ImageFormat format, const char *filename) {
    if (format == ImageFormat::GIF) {
        // Always paletted, which the demo refuses after decoding; its reader (2.6) also
        // indexes outside its tables on some broken files.
        SDL_Log("Can't load image %s; it isn't a 24/32-bit image\n", filename);
        return false;
    }
    if (format == ImageFormat::XPM || format == ImageFormat::XCF) {
        // Their readers (2.6) read through null and past their buffers (XPM), or allocate
        // and loop for whatever a broken file claims (XCF, GIMP's own format).
        logImageFailure(filename,
                        "XPM and XCF files are not read: SDL_image's readers of them are unsafe");
        return false;
    }
    return true;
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

// The formats a browser decodes itself, by the types it knows them by; NULL for the others.
static const char *browserImageType(ImageFormat format) {
    switch (format) {
    case ImageFormat::PNG:
        return "image/png";
    case ImageFormat::JPEG:
        return "image/jpeg";
    case ImageFormat::WEBP:
        return "image/webp";
    case ImageFormat::SVG:
        return "image/svg+xml";
    default:
        return NULL;
    }
}

// The platform's own decode of a format it has, to the surface SDL_image's would give: one
// that SDL_image would give 8-bit indices is not decoded at all, as the texture refuses
// such a surface by its format alone, and its pixels are never read.
static SDL_Surface *decodeWithPlatformDecoders(InputFile *file, const ImageHeader &header,
                                               const char *type, const char *filename) {
    if (!header.sizeKnown) {
        logImageFailure(filename, "its header is cut short or declares no size");
        return NULL;
    }
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    if (decodedBytesPerPixel(file->bytes, file->size, header.format) == 1) {
        return SDL_CreateRGBSurfaceWithFormatFrom(NULL, width, height, 8, width,
                                                  SDL_PIXELFORMAT_INDEX8);
    }
    SDL_Surface *surface = decodeWithPlatform(file, type, width, height);
    if (!surface) {
        logImageFailure(filename, "%s", SDL_GetError());
    }
    return surface;
}

// The steps on the file's bytes: the declared size checked, the formats declined, the decode,
// by the platform's decoders where it has them for the format (which may let the file go
// early), else by SDL_image.
static SDL_Surface *decodeImageBytes(InputFile *file, const char *filename, long long largestSide,
                                     SDL_atomic_t *cpuLimitSeconds) {
    const ImageHeader header = readImageHeader(file->bytes, file->size, imageTypeOf(filename));
    // A size the driver would refuse is refused before the decoder allocates it.
    if (header.sizeKnown && !fitsTextureSize(header.width, header.height, largestSide, filename)) {
        return NULL;
    }
    if (!acceptedFormat(header.format, filename)) {
        return NULL;
    }
    if (header.sizeKnown) {
        SDL_AtomicSet(cpuLimitSeconds, decodeCpuLimitSeconds(header.width, header.height));
    }
    const char *browserType = browserImageType(header.format);
    if (browserType && platformDecodesImages()) {
        return decodeWithPlatformDecoders(file, header, browserType, filename);
    }
    return decodeWithinBudget(file->bytes, file->size, filename, decodeMemoryBudget(largestSide));
}

SDL_Surface *decodeImageFile(const char *filename, long long largestSide,
                             SDL_atomic_t *cpuLimitSeconds) {
    InputFile file = readInputFile(filename, largestImageFileBytes(largestSide),
                                   "any image file the driver could hold");
    if (!file.bytes) {
        logImageFailure(filename, "%s", file.error);
        return NULL;
    }
    SDL_Surface *surface = decodeImageBytes(&file, filename, largestSide, cpuLimitSeconds);
    destroyInputFile(&file);
    return surface;
}
