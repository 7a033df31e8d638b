// texture: turns an image file into a swizzled OpenGL ES 2D texture: a decoded surface's way
// into GL.
#include "texture.h"

#include <SDL_image.h>

#include "gl/channelmask.h"
#include "gl/texturesize.h"
#include "image/image.h"
#include "platform/platform.h"

// Sets `swizzleParam` on the bound GL_TEXTURE_2D to the component that `channelMask`
// selects in a pixel of `bytesPerPixel` bytes. Logs and returns false for a mask it
// does not know.
static bool channelMaskToSwizzle(GLenum swizzleParam, Uint32 channelMask, int bytesPerPixel) {
    const GLint component =
        swizzleForChannelMask(channelMask, bytesPerPixel, SDL_BYTEORDER == SDL_BIG_ENDIAN);
    if (component == 0) {
        SDL_Log("Unrecognized colour channel mask 0x%08X", channelMask);
        return false;
    }
    // Without swizzle uploadSurfacePixels gave the pixels an order that needs none. The mask
    // is checked all the same, so that every platform takes the same images.
    if (textureSwizzleAvailable()) {
        glTexParameteri(GL_TEXTURE_2D, swizzleParam, component);
    }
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

// Rows go to the driver in bands of about this many bytes, with a look for a quit between
// two: a picture of the largest size takes seconds to copy into the driver's texture.
static const int UPLOAD_BAND_BYTES = 16 << 20;

// Gives the bound texture the surface's size and then its rows, band by band, honouring the
// surface's row pitch. False, after logging, where a quit stopped it.
static bool uploadRows(const SDL_Surface *surface, GLenum format, GLint alignment,
                       const char *name) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), surface->w, surface->h, 0, format,
                 GL_UNSIGNED_BYTE, NULL);
    // A picture of no width has rows of no bytes.
    const int bandRows = SDL_max(1, UPLOAD_BAND_BYTES / SDL_max(1, surface->pitch));
    bool stopped = false;
    for (int row = 0; row < surface->h && !stopped; row += bandRows) {
        const Uint8 *pixels = static_cast<const Uint8 *>(surface->pixels) +
                              static_cast<ptrdiff_t>(row) * surface->pitch;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, surface->w, SDL_min(bandRows, surface->h - row),
                        format, GL_UNSIGNED_BYTE, pixels);
        stopped = row + bandRows < surface->h && quitRequested();
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (stopped) {
        logLoadStopped(name);
    }
    return !stopped;
}

// Fills the bound texture from the surface.
static bool uploadSurfacePixels(const SDL_Surface *surface, GLenum format, const char *name) {
    // A picture the platform decoded itself (a page's browser) it holds, and uploads.
    if (uploadedByPlatform(surface)) {
        return true;
    }
    const int rowBytes = surface->w * surface->format->BytesPerPixel;
    GLint alignment = unpackAlignmentForPitch(rowBytes, surface->pitch);
    // Without texture swizzle the upload is of bytes in the order R, G, B(, A), which
    // glTexImage2D fills the components from as they are: a surface in another order is
    // copied into that one. With it, and otherwise, only a pitch no alignment can express is
    // copied, into a surface with SDL's own pitch.
    const bool swizzled = textureSwizzleAvailable();
    const Uint32 unswizzledFormat =
        format == GL_RGBA ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB24;
    const bool ordered = swizzled || surface->format->format == unswizzledFormat;
    const bool copied = !ordered || alignment == 0;
    const Uint32 copyFormat = swizzled ? surface->format->format : unswizzledFormat;
    SDL_Surface *copy = NULL;
    if (copied) {
        copy = SDL_ConvertSurfaceFormat(const_cast<SDL_Surface *>(surface), copyFormat, 0);
        if (!copy) {
            SDL_Log("Can't repack image %s: %s\n", name, SDL_GetError());
            return false;
        }
        surface = copy;
        alignment = unpackAlignmentForPitch(rowBytes, surface->pitch);
    }
    const bool uploaded = uploadRows(surface, format, alignment, name);
    SDL_FreeSurface(copy);
    return uploaded;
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
    if (!fitsTextureSize(surface->w, surface->h, largestTextureSide(), name)) {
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

GLuint loadTexture(const char *filename) {
    // A browser's page decodes JPEG and PNG itself, and its SDL_image has neither loader.
    const int platformLoaders = platformDecodesImages() ? IMG_INIT_JPG | IMG_INIT_PNG : 0;
    const int loaders = IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG) | platformLoaders;
    if ((loaders & (IMG_INIT_JPG | IMG_INIT_PNG)) == 0) {
        SDL_Log("ERROR: Texture loading failed. Couldn't get JPEG and PNG loaders.\n");
        return 0;
    }
    // Asked before anything is read or decoded: decoding a size the file only claims can take
    // gigabytes, and Mesa aborts on some sizes it should refuse.
    SDL_Surface *surface = loadImage(filename, largestTextureSide());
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
