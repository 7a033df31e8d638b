// image/decode: an image file's bytes decoded by SDL_image within a budget of memory.
#pragma once

#include <SDL.h>

// Decodes the bytes of `filename` as IMG_Load would: by their contents, the name's extension
// deciding only for formats that have no signature. While it runs the demo may take on no
// more memory than three of the largest images the driver holds (`largestSide` squared) and
// some room to work in, so that a file that lies about its size fails as it asks for more.
// NULL after logging why.
SDL_Surface *decodeImage(const void *data, size_t size, const char *filename,
                         long long largestSide);
