// imageload: an image file turned into a surface, checked at each step before it costs more.
#include "imageload.h"

#include <GLES3/gl3.h>
#include <SDL_image.h>

#include "imagedecode.h"
#include "imagefile.h"
#include "imageheader.h"
#include "imagestream.h"

bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name) {
    if (width > largestSide || height > largestSide) {
        SDL_Log("Creating texture %s failed, code %u\n", name, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

// Formats whose SDL_image reader cannot be handed a file from anywhere: declined before it
// runs, with the line the demo gives for each. False, after logging, for those.
static bool acceptedFormat(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        SDL_Log("Loading image %s failed with error: %s", filename, SDL_GetError());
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
        SDL_Log("Loading image %s failed with error: %s", filename,
                "XPM and XCF files are not read: SDL_image's readers of them are unsafe");
    } else {
        accepted = true;
    }
    SDL_RWclose(stream);
    return accepted;
}

SDL_Surface *loadImage(const char *filename, long long largestSide) {
    ImageFile file = readImageFile(filename, largestImageFileBytes(largestSide));
    if (!file.bytes) {
        SDL_Log("Loading image %s failed with error: %s", filename, file.error);
        return NULL;
    }
    long long width = 0, height = 0;
    SDL_Surface *surface = NULL;
    // The type SDL_image is told, for the formats that have no signature.
    const char *dot = SDL_strrchr(filename, '.');
    // A size the driver would refuse is refused before the decoder allocates it.
    if ((!declaredImageSize(file.bytes, file.size, dot ? dot + 1 : "", &width, &height) ||
         fitsTextureSize(width, height, largestSide, filename)) &&
        acceptedFormat(file.bytes, file.size, filename)) {
        surface = decodeImage(file.bytes, file.size, filename, largestSide);
    }
    destroyImageFile(&file);
    return surface;
}
