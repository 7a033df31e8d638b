// pictures: a test picture written, decoded and uploaded in this process.
#include "pictures.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include "proc.h"
#include "process.h"

void writeTexture(const std::string &path, int size) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!image) {
        fail(std::string("no surface: ") + SDL_GetError());
    }
    // A fixed seed makes the noise the same in every run, so a given size gives the same picture
    // each time.
    uint32_t noise = 12345;
    for (int y = 0; y < size; ++y) {
        // Rows are stepped by pitch, since SDL may pad a row beyond its 4 * size bytes.
        Uint8 *row = static_cast<Uint8 *>(image->pixels) + y * image->pitch;
        for (int x = 0; x < size; ++x) {
            noise = noise * 1664525u + 1013904223u;
            // The top three bits add 0 to 7 to red; green takes the three bits below them, so the
            // two channels get different noise.
            row[4 * x + 0] = Uint8(x * 255 / size + (noise >> 29));
            row[4 * x + 1] = Uint8(y * 255 / size + (noise >> 26 & 7));
            // x + y reaches nearly twice the size, hence 127 and not 255: at size 256 the last
            // pixel gives 510 * 127 / 256 = 253.
            row[4 * x + 2] = Uint8((x + y) * 127 / size);
            row[4 * x + 3] = 255;
        }
    }
    if (IMG_SavePNG(image, path.c_str()) != 0) {
        fail("can't write " + path + ": " + IMG_GetError());
    }
    SDL_FreeSurface(image);
}

std::vector<double> imgLoadTimes(const std::string &path, int runs) {
    std::vector<double> times;
    SDL_FreeSurface(IMG_Load(path.c_str())); // the first call also loads libpng
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        SDL_Surface *image = IMG_Load(path.c_str());
        // The time is taken before the surface is freed, so freeing isn't counted.
        times.push_back(secondsSince(start));
        SDL_FreeSurface(image);
    }
    return times;
}

// The pixels uploaded as the demo uploads them.
std::vector<double> uploadTimes(const std::string &path, int runs) {
    // Decoded once, outside the timed loop, so that the times hold the upload alone.
    SDL_Surface *image = IMG_Load(path.c_str());
    if (!image) {
        fail("can't decode " + path + ": " + IMG_GetError());
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const auto start = Clock::now();
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->w, image->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     image->pixels);
        // GL may queue the upload and return early; without this wait the clock could stop before
        // the copy is done.
        glFinish();
        times.push_back(secondsSince(start));
        glDeleteTextures(1, &texture);
    }
    SDL_FreeSurface(image);
    return times;
}

// This must be the process's first decode: after an earlier one the library's pages are already
// resident and the difference comes out too small.
long rssKiBOfFirstDecode(const std::string &path) {
    const long before = statusKiB(getpid(), "VmRSS:");
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    SDL_FreeSurface(IMG_Load(path.c_str()));
    return statusKiB(getpid(), "VmRSS:") - before;
}
