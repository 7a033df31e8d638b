// quadrants: the quadrant picture the desktop's and the web page's picture tests draw.
#include "quadrants.h"

#include <SDL_image.h>

// Paints four solid quadrants on an SDL surface and saves it as PNG or BMP. A row of the format
// table picks the surface's layout and the file type, so a caller looks a row up by name and hands
// it to the writer.
const Rgb QUADRANT_TOP_LEFT = {255, 0, 0};
const Rgb QUADRANT_TOP_RIGHT = {0, 255, 0};
const Rgb QUADRANT_BOTTOM_LEFT = {0, 0, 255};
const Rgb QUADRANT_BOTTOM_RIGHT = {255, 255, 0};

const QuadrantFormat QUADRANT_FORMATS[3] = {
    {"Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
    {"Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
    {"Bgr24Bmp", SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_BGR24},
};

// Matches the whole name, case included; the result points into the static table, so nobody frees
// it.
const QuadrantFormat *quadrantFormatNamed(const std::string &name) {
    for (const QuadrantFormat &format : QUADRANT_FORMATS) {
        if (name == format.name) {
            return &format;
        }
    }
    return nullptr;
}

bool writeQuadrantPicture(const QuadrantFormat &format, int side, const std::string &path) {
    // The pixel format sets the layout, not the depth of 32, which the RGB24 rows pass too.
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, side, side, 32, format.savedFormat);
    if (!image) {
        return false;
    }
    // A side of 64 gives quadrants 32 wide, starting at 0 and 32; an odd side of 5 would leave the
    // last row and column unpainted.
    const int half = side / 2;
    const struct {
        SDL_Rect area;
        Rgb colour;
    } quadrants[] = {
        {{0, 0, half, half}, QUADRANT_TOP_LEFT},
        {{half, 0, half, half}, QUADRANT_TOP_RIGHT},
        {{0, half, half, half}, QUADRANT_BOTTOM_LEFT},
        {{half, half, half, half}, QUADRANT_BOTTOM_RIGHT},
    };
    for (const auto &q : quadrants) {
        // Alpha 255 keeps the RGBA32 picture opaque; RGB24 has no alpha to store.
        SDL_FillRect(image, &q.area,
                     SDL_MapRGBA(image->format, Uint8(q.colour.r), Uint8(q.colour.g),
                                 Uint8(q.colour.b), 255));
    }
    // Both savers return 0 on success; the result is held so that the surface is freed either way.
    const int saved =
        format.asBmp ? SDL_SaveBMP(image, path.c_str()) : IMG_SavePNG(image, path.c_str());
    SDL_FreeSurface(image);
    return saved == 0;
}
