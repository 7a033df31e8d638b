// photograph: big pictures of photographic character (photographic.h), made once for a
// build's tests.
#include "photograph.h"

#include <SDL_image.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "photographic.h"

// The picture's rows, painted into its pixels.
static void paintPhotograph(SDL_Surface *picture) {
    uint32_t noise = PHOTOGRAPHIC_NOISE_SEED;
    std::vector<uint8_t> row;
    for (int y = 0; y < picture->h; ++y) {
        photographicRow(picture->w, y, &noise, row);
        memcpy(static_cast<Uint8 *>(picture->pixels) + static_cast<size_t>(y) * picture->pitch,
               row.data(), row.size());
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
