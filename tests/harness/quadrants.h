// quadrants: the quadrant picture, four single-coloured quadrants, written in each file
// format SDL_image decodes into another pixel layout; the desktop's and the web page's
// picture tests both draw it (the web's through tests/write_quadrants).
#pragma once

#include <SDL.h>
#include <string>

#include "screen.h"

// The quadrants' colours in reading order of the image file.
extern const Rgb QUADRANT_TOP_LEFT, QUADRANT_TOP_RIGHT, QUADRANT_BOTTOM_LEFT, QUADRANT_BOTTOM_RIGHT;

struct QuadrantFormat {
    const char *name;
    Uint32 savedFormat;   // the surface written to the file
    bool asBmp;           // BMP keeps 24-bit pixels in blue, green, red order
    Uint32 decodedFormat; // what SDL_image makes of the file again
};

// Rgb24Png, Rgba32Png and Bgr24Bmp, each a layout SDL_image decodes to.
extern const QuadrantFormat QUADRANT_FORMATS[3];

// The format of that name, or nullptr.
const QuadrantFormat *quadrantFormatNamed(const std::string &name);

// Writes the picture, `side` pixels square (even), to `path`; false, with SDL's reason
// in SDL_GetError(), where it could not.
bool writeQuadrantPicture(const QuadrantFormat &format, int side, const std::string &path);
