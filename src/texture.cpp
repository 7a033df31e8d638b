// texture: turns an image file into a swizzled OpenGL ES 2D texture.
#include "texture.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "channelmask.h"
#include "imageheader.h"

bool channelMaskToSwizzle(GLenum swizzleParam, Uint32 channelMask, int bytesPerPixel) {
    const GLint component =
        swizzleForChannelMask(channelMask, bytesPerPixel, SDL_BYTEORDER == SDL_BIG_ENDIAN);
    if (component == 0) {
        SDL_Log("Unrecognized colour channel mask 0x%08X", channelMask);
        return false;
    }
#ifdef __EMSCRIPTEN__
    // WebGL 2 has no swizzle: uploadSurfacePixels gave the web build's pixels an order that
    // needs none. The mask is checked all the same, so both builds take the same images.
    (void)swizzleParam;
#else
    glTexParameteri(GL_TEXTURE_2D, swizzleParam, component);
#endif
    return true;
}

// The unpack alignment under which glTexImage2D finds rows `pitch` bytes apart,
// or 0 when none does.
static GLint unpackAlignmentForPitch(int rowBytes, int pitch) {
    // 4 first: it is GL's default and what SDL's own surfaces use.
    static const GLint ALIGNMENTS[] = {4, 1, 2, 8};
    for (GLint alignment : ALIGNMENTS) {
        if ((rowBytes + alignment - 1) / alignment * alignment == pitch) {
            return alignment;
        }
    }
    return 0;
}

// Fills the bound texture from the surface, honouring the surface's row pitch.
static bool uploadSurfacePixels(const SDL_Surface *surface, GLenum format, const char *name) {
    SDL_Surface *repacked = NULL;
#ifdef __EMSCRIPTEN__
    // WebGL 2 has no texture swizzle: the web build uploads a copy whose bytes are in the
    // order R, G, B(, A), which glTexImage2D fills the components from as they are.
    repacked = SDL_ConvertSurfaceFormat(
        const_cast<SDL_Surface *>(surface),
        format == GL_RGBA ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24, 0);
    if (!repacked) {
        SDL_Log("Can't reorder image %s: %s\n", name, SDL_GetError());
        return false;
    }
    surface = repacked;
#endif
    const int rowBytes = surface->w * surface->format->BytesPerPixel;
    GLint alignment = unpackAlignmentForPitch(rowBytes, surface->pitch);
    if (alignment == 0) {
        // A pitch no alignment can express: copy into a surface with SDL's own pitch.
        repacked = SDL_ConvertSurface(const_cast<SDL_Surface *>(surface), surface->format, 0);
        if (!repacked) {
            SDL_Log("Can't repack image %s: %s\n", name, SDL_GetError());
            return false;
        }
        surface = repacked;
        alignment = unpackAlignmentForPitch(rowBytes, surface->pitch);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), surface->w, surface->h, 0, format,
                 GL_UNSIGNED_BYTE, surface->pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    SDL_FreeSurface(repacked);
    return true;
}

// Points each sampled component at the byte its channel mask names. Every mask is looked
// at, so that each unknown one is reported.
static bool setSwizzleFromMasks(const SDL_PixelFormat *pixelFormat, GLenum format) {
    const int bytesPerPixel = pixelFormat->BytesPerPixel;
    bool swizzled = channelMaskToSwizzle(GL_TEXTURE_SWIZZLE_R, pixelFormat->Rmask, bytesPerPixel);
    swizzled =
        channelMaskToSwizzle(GL_TEXTURE_SWIZZLE_G, pixelFormat->Gmask, bytesPerPixel) && swizzled;
    swizzled =
        channelMaskToSwizzle(GL_TEXTURE_SWIZZLE_B, pixelFormat->Bmask, bytesPerPixel) && swizzled;
    if (format == GL_RGBA) {
        swizzled = channelMaskToSwizzle(GL_TEXTURE_SWIZZLE_A, pixelFormat->Amask, bytesPerPixel) &&
                   swizzled;
    }
    return swizzled;
}

// True when the driver can hold a texture of this size; otherwise it logs the line GL's own
// refusal gives. Asked before anything is decoded or uploaded: decoding a size the file only
// claims can take gigabytes, and Mesa aborts on some sizes it should refuse.
static bool fitsTextureSize(long long width, long long height, const char *name) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (width > largest || height > largest) {
        SDL_Log("Creating texture %s failed, code %u\n", name, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

GLuint createTextureFromSurface(const SDL_Surface *surface, const char *name) {
    GLenum format;
    switch (surface->format->BytesPerPixel) {
    case 3:
        format = GL_RGB;
        break;
    case 4:
        format = GL_RGBA;
        break;
    default:
        SDL_Log("Can't load image %s; it isn't a 24/32-bit image\n", name);
        return 0;
    }
    if (!fitsTextureSize(surface->w, surface->h, name)) {
        return 0;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (!uploadSurfacePixels(surface, format, name)) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    // One read, no draining first: an error left by any earlier call shows up here too.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        SDL_Log("Creating texture %s failed, code %u\n", name, error);
        return 0;
    }

    if (!setSwizzleFromMasks(surface->format, format)) {
        SDL_Log("Couldn't set up swizzling for texture %s\n", name);
        glDeleteTextures(1, &texture);
        return 0;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    return texture;
}

// An image file read whole, and where the decoder's stream over it has got to.
struct ImageBytes {
    const Uint8 *data;
    Sint64 size;
    Sint64 position;
};

static ImageBytes *imageBytesOf(SDL_RWops *stream) {
    return static_cast<ImageBytes *>(stream->hidden.unknown.data1);
}

static Sint64 imageStreamSize(SDL_RWops *stream) {
    return imageBytesOf(stream)->size;
}

static Sint64 imageStreamSeek(SDL_RWops *stream, Sint64 offset, int whence) {
    ImageBytes *bytes = imageBytesOf(stream);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? bytes->position
                                                : bytes->size;
    if (offset < -base || offset > bytes->size - base) {
        return SDL_SetError("Seek outside the image file");
    }
    return bytes->position = base + offset;
}

// A read past the end fills the rest of the caller's buffer with zeros. SDL_image 2.6's PNG
// reader does not look at what a read returns: at the end of a cut-short file libpng would
// parse, for ever, whatever its buffer last held; zeros end in a clean error at once.
static size_t imageStreamRead(SDL_RWops *stream, void *buffer, size_t size, size_t count) {
    ImageBytes *bytes = imageBytesOf(stream);
    if (size == 0 || count > SIZE_MAX / size) {
        return 0;
    }
    const size_t wanted = size * count;
    const size_t left = static_cast<size_t>(bytes->size - bytes->position);
    const size_t given = wanted < left ? wanted : left;
    memcpy(buffer, bytes->data + bytes->position, given);
    memset(static_cast<Uint8 *>(buffer) + given, 0, wanted - given);
    bytes->position += static_cast<Sint64>(given);
    return given / size;
}

static size_t imageStreamWrite(SDL_RWops *, const void *, size_t, size_t) {
    SDL_SetError("The image file is read-only");
    return 0;
}

static int imageStreamClose(SDL_RWops *stream) {
    delete imageBytesOf(stream);
    SDL_FreeRW(stream);
    return 0;
}

// A stream over the bytes, which stay the caller's; closing it frees only the stream.
static SDL_RWops *openImageStream(const void *data, size_t size) {
    SDL_RWops *stream = SDL_AllocRW();
    if (!stream) {
        return NULL;
    }
    stream->size = imageStreamSize;
    stream->seek = imageStreamSeek;
    stream->read = imageStreamRead;
    stream->write = imageStreamWrite;
    stream->close = imageStreamClose;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 =
        new ImageBytes{static_cast<const Uint8 *>(data), static_cast<Sint64>(size), 0};
    return stream;
}

// Formats whose SDL_image reader cannot be handed a file from anywhere: declined before it
// runs, with the line the demo gives for each. False, after logging, for those.
static bool acceptedFormat(SDL_RWops *stream, const char *filename) {
    // Always paletted, which the demo refuses after decoding; its reader (2.6) also indexes
    // outside its tables on some broken files.
    if (IMG_isGIF(stream)) {
        SDL_Log("Can't load image %s; it isn't a 24/32-bit image\n", filename);
        return false;
    }
    // Their readers (2.6) read through null and past their buffers (XPM), or allocate and
    // loop for whatever a broken file claims (XCF, GIMP's own format).
    if (IMG_isXPM(stream) || IMG_isXCF(stream)) {
        SDL_Log("Loading image %s failed with error: %s", filename,
                "XPM and XCF files are not read: SDL_image's readers of them are unsafe");
        return false;
    }
    return true;
}

// Decodes the bytes of `filename`, unless their format is declined; NULL after logging why.
static SDL_Surface *decodeImage(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        SDL_Log("Loading image %s failed with error: %s", filename, SDL_GetError());
        return NULL;
    }
    if (!acceptedFormat(stream, filename)) {
        SDL_RWclose(stream);
        return NULL;
    }
    const char *dot = SDL_strrchr(filename, '.');
    SDL_Surface *surface = IMG_LoadTyped_RW(stream, 1, dot ? dot + 1 : "");
    if (!surface) {
        SDL_Log("Loading image %s failed with error: %s", filename, IMG_GetError());
    }
    return surface;
}

#ifndef _WIN32
// Decoders allocate the image a file declares before they read its data, and some formats'
// headers are not read here: while one runs, the process may take on no more memory than
// the largest image the driver holds and some room to work in, and a lying file fails as
// soon as it asks for more. False where no cap was set, as where there is no /proc (a
// browser's page).
static bool capDecoderMemory(struct rlimit *previous) {
    // What the kernel counts against the limit now: the process's private writable memory.
    long long dataKiB = -1;
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) && sscanf(line, "VmData: %lld", &dataKiB) != 1) {
        }
        fclose(status);
    }
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (dataKiB < 0 || getrlimit(RLIMIT_DATA, previous) != 0) {
        return false;
    }
    const rlim_t image = static_cast<rlim_t>(largest) * static_cast<rlim_t>(largest) * 4;
    const rlim_t cap = static_cast<rlim_t>(dataKiB) * 1024 + image + (64 << 20);
    if (previous->rlim_cur != RLIM_INFINITY && previous->rlim_cur <= cap) {
        return false; // a tighter limit is set already
    }
    struct rlimit capped = *previous;
    capped.rlim_cur = cap;
    return setrlimit(RLIMIT_DATA, &capped) == 0;
}
#endif

// Decodes the file, read whole first, as IMG_Load would: by its contents, its name's
// extension deciding only for formats that have no signature. NULL after logging why.
static SDL_Surface *loadImageFile(const char *filename) {
    SDL_RWops *file = SDL_RWFromFile(filename, "rb");
    size_t size = 0;
    void *data = file ? SDL_LoadFile_RW(file, &size, 1) : NULL;
    if (!data) {
        SDL_Log("Loading image %s failed with error: %s", filename, SDL_GetError());
        return NULL;
    }
    long long width = 0, height = 0;
    SDL_Surface *surface = NULL;
    // A size the driver would refuse is refused before the decoder allocates it.
    if (!declaredImageSize(static_cast<const unsigned char *>(data), size, &width, &height) ||
        fitsTextureSize(width, height, filename)) {
#ifdef _WIN32
        // Windows has no limit that a process sets on its own memory as it goes.
        surface = decodeImage(data, size, filename);
#else
        struct rlimit unlimited;
        const bool capped = capDecoderMemory(&unlimited);
        surface = decodeImage(data, size, filename);
        if (capped) {
            setrlimit(RLIMIT_DATA, &unlimited);
        }
#endif
    }
    SDL_free(data);
    return surface;
}

GLuint loadTexture(const char *filename) {
    const int loaders = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    if ((loaders & (IMG_INIT_JPG | IMG_INIT_PNG)) == 0) {
        SDL_Log("ERROR: Texture loading failed. Couldn't get JPEG and PNG loaders.\n");
        return 0;
    }
    SDL_Surface *surface = loadImageFile(filename);
    if (!surface) {
        return 0;
    }
    const GLuint texture = createTextureFromSurface(surface, filename);
    SDL_FreeSurface(surface);
    return texture;
}

void destroyTexture(GLuint texture) {
    glDeleteTextures(1, &texture);
}
