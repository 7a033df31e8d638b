// image/header: the size an image file declares in its header, read before anything decodes it.
#pragma once

#include <cstddef>

// The width and height declared by the header of the file's format, as the file states them
// (which may be far more than its data holds), for every format SDL_image reads that states
// one: BMP, ICO and CUR, JPEG, IFF (ILBM and PBM), PCX, PNG, PBM/PGM/PPM, SVG, TIFF, XV,
// WebP, QOI, and TGA where `type` (what SDL_image is told the file is, by its extension)
// says TGA. The format is found as SDL_image finds it. False for other formats, for a header
// cut short, and where the size is not stated or is one the decoder refuses on its own.
bool declaredImageSize(const unsigned char *data, size_t size, const char *type, long long *width,
                       long long *height);
