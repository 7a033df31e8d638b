// image/header: the size an image file declares in its header, read before anything decodes it.
#pragma once

#include <cstddef>

// The width and height declared by the header of the file's format, as the file states them
// (which may be far more than its data holds), for every format SDL_image reads that states
// one: BMP, ICO and CUR, JPEG, IFF (ILBM and PBM), PCX, PNG, PBM/PGM/PPM, SVG, TIFF, XV,
// WebP, QOI, and TGA where `type` (what SDL_image is told the file is, by its extension)
// says TGA. The format is found as SDL_image finds it. False for other formats, for a header
// cut short, and where the size is not stated or is one the decoder refuses on its own.
// The formats told apart, as SDL_image tells them: TGA by the file's type alone.
enum class ImageFormat : unsigned char {
    NONE,
    CUR,
    ICO,
    BMP,
    GIF,
    JPEG,
    LBM,
    PCX,
    PNG,
    PNM,
    SVG,
    TIFF,
    XCF,
    XPM,
    XV,
    WEBP,
    QOI,
    TGA
};

// The file's format, NONE where no reader knows it, and the size its header declares, where
// it declares one (as declaredImageSize says).
struct ImageHeader {
    ImageFormat format;
    bool sizeKnown;
    long long width, height;
};
ImageHeader readImageHeader(const unsigned char *data, size_t size, const char *type);

bool declaredImageSize(const unsigned char *data, size_t size, const char *type, long long *width,
                       long long *height);

// The bytes a pixel of the file takes once decoded as SDL_image decodes it with stb_image, for
// a PNG and a JPEG whose size readImageHeader knows: 1 for grey and paletted ones, 3 or 4. 4
// for the other formats, which the page's browser decodes to RGBA.
int decodedBytesPerPixel(const unsigned char *data, size_t size, ImageFormat format);
