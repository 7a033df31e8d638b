// photograph: big pictures of photographic character (smooth light with per-pixel noise,
// which no compression takes away, as in a photograph's PNG), made once for a build's tests.
#include "photograph.h"

#include <SDL_image.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// Light across the picture, and on each channel five bits of noise.
static void paintPhotograph(SDL_Surface *picture) {
    Uint32 noise = 2463534242u; // xorshift32: the same picture on every run
    for (int y = 0; y < picture->h; ++y) {
        Uint8 *row =
            static_cast<Uint8 *>(picture->pixels) + static_cast<size_t>(y) * picture->pitch;
        for (int x = 0; x < picture->w; ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int light = x * 160 / picture->w + y * 80 / picture->h;
            row[3 * x] = static_cast<Uint8>(light + (noise & 31));
            row[3 * x + 1] = static_cast<Uint8>(light / 2 + 40 + ((noise >> 8) & 31));
            row[3 * x + 2] = static_cast<Uint8>(200 - light / 2 + ((noise >> 16) & 31));
        }
    }
}

std::string photographPng(int side) {
    const std::string folder = std::string(TESSOLUME_BUILD_DIR) + "/tests/pictures";
    const std::string path = folder + "/photograph-" + std::to_string(side) + ".png";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    mkdir(folder.c_str(), 0755);
    SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormat(0, side, side, 24, SDL_PIXELFORMAT_RGB24);
    if (!picture) {
        ADD_FAILURE() << "no surface for a " << side << "² photograph: " << SDL_GetError();
        return "";
    }
    paintPhotograph(picture);
    // Written aside and renamed into place: another test may be reading it.
    const std::string partial = path + "." + std::to_string(getpid()) + ".partial";
    const bool saved = IMG_SavePNG(picture, partial.c_str()) == 0;
    SDL_FreeSurface(picture);
    if (!saved || rename(partial.c_str(), path.c_str()) != 0) {
        ADD_FAILURE() << "writing " << path << ": " << (saved ? strerror(errno) : IMG_GetError());
        unlink(partial.c_str());
        return "";
    }
    return path;
}
