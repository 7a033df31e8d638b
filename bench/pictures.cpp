// pictures: test pictures written, decoded and uploaded in this process.
#include "pictures.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <cstring>
#include <unistd.h>

#include "photographic.h"
#include "proc.h"
#include "process.h"

namespace {

// The decoded bytes as they lie, RGB or RGBA, in one glTexImage2D on a new texture.
GLuint upload(const SDL_Surface *image) {
    // The bytes per pixel choose the format: 4 gives RGBA, as writeTexture's files have, and 3
    // gives RGB, as the photographic ones have.
    const GLenum format = image->format->BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // With alignment 1, GL takes each row to start right after the last: 4096 RGB pixels are a
    // stride of 12,288 bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, image->w, image->h, 0, format, GL_UNSIGNED_BYTE,
                 image->pixels);
    // The texture stays bound and belongs to the caller, who deletes it. The upload may still be
    // pending here, which is why the timed callers follow with glFinish.
    return texture;
}

} // namespace

void writeTexture(const std::string &path, int size) {
    // RGBA32 names the order of the bytes in memory, so offsets 0 to 3 below are red, green, blue
    // and alpha on any machine.
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_RGBA32);
    if (!image) {
        fail(std::string("no surface: ") + SDL_GetError());
    }
    // A fixed seed, so a given size has the same pixels on each run.
    uint32_t noise = 12345;
    for (int y = 0; y < size; ++y) {
        // Rows are found by `pitch`, as SDL may pad them beyond 4 × size bytes.
        Uint8 *row = static_cast<Uint8 *>(image->pixels) + y * image->pitch;
        for (int x = 0; x < size; ++x) {
            // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence well defined.
            noise = noise * 1664525u + 1013904223u;
            // Red and green each get 0 to 7 of noise from separate bits of one step: the top
            // three, then the three below. Blue stays smooth: at size 256 the last pixel has 510 ×
            // 127 / 256 = 253.
            row[4 * x + 0] = Uint8(x * 255 / size + (noise >> 29));
            row[4 * x + 1] = Uint8(y * 255 / size + (noise >> 26 & 7));
            row[4 * x + 2] = Uint8((x + y) * 127 / size);
            row[4 * x + 3] = 255;
        }
    }
    if (IMG_SavePNG(image, path.c_str()) != 0) {
        fail("can't write " + path + ": " + IMG_GetError());
    }
    SDL_FreeSurface(image);
}

namespace {

// Made with: bumped whenever the pixels or the encoding change, so that an older cached
// file is not taken for a new one.
const int PICTURE_VERSION = 1;
// Used both in cjpeg's command and in the cached file's name, so a change here makes a new file
// rather than reusing the old one.
const int JPEG_QUALITY = 95;

void writePhotographicPng(const std::string &path, int side) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, side, side, 24, SDL_PIXELFORMAT_RGB24);
    if (!image) {
        fail(std::string("no surface: ") + SDL_GetError());
    }
    // The same seed as in writePhotographicJpeg, with one noise state handed on from row to row.
    // Rows must therefore be made from the top down, and none skipped, for the two formats to
    // start from the same pixels.
    uint32_t noise = PHOTOGRAPHIC_NOISE_SEED;
    std::vector<Uint8> row;
    for (int y = 0; y < side; ++y) {
        photographicRow(side, y, &noise, row);
        // Copied a row at a time because the surface's pitch may be wider than the row. The offset
        // is computed in size_t, since side × pitch can outgrow an int for large pictures.
        memcpy(static_cast<Uint8 *>(image->pixels) + size_t(y) * size_t(image->pitch), row.data(),
               row.size());
    }
    if (IMG_SavePNG(image, path.c_str()) != 0) {
        fail("can't write " + path + ": " + IMG_GetError());
    }
    SDL_FreeSurface(image);
}

// The pixels go to cjpeg as a PPM, a row at a time: the largest is 768 MiB of them.
void writePhotographicJpeg(const std::string &path, int side) {
    // No chroma subsampling (1x1) is what "-444" in the cached name stands for; the two must
    // change together.
    const std::string command = "timeout 600 cjpeg -quality " + std::to_string(JPEG_QUALITY) +
                                " -sample 1x1 -outfile '" + path + "'";
    FILE *cjpeg = popen(command.c_str(), "w");
    if (!cjpeg) {
        fail("can't run cjpeg");
    }
    // The PPM header: binary RGB, width and height, and 255 as the largest value. The raw rows
    // follow it directly.
    fprintf(cjpeg, "P6\n%d %d\n255\n", side, side);
    uint32_t noise = PHOTOGRAPHIC_NOISE_SEED;
    std::vector<Uint8> row;
    for (int y = 0; y < side; ++y) {
        photographicRow(side, y, &noise, row);
        fwrite(row.data(), 1, row.size(), cjpeg);
    }
    // pclose sends end of file, waits for cjpeg to finish writing and returns its status, so the
    // file is complete only after this. A run cut off by `timeout` is nonzero too.
    if (pclose(cjpeg) != 0) {
        fail("cjpeg could not write " + path);
    }
}

} // namespace

std::string cachedPicture(const std::string &cache, const BigPicture &picture) {
    const bool png = picture.format == PictureFormat::Png;
    const std::string side = std::to_string(picture.side);
    // For example "photographic-v1-8192x8192.png" or "photographic-v1-16384x16384-q95-444.jpg".
    const std::string path = cache + "/photographic-v" + std::to_string(PICTURE_VERSION) + "-" +
                             side + "x" + side +
                             (png ? ".png" : "-q" + std::to_string(JPEG_QUALITY) + "-444.jpg");
    // Being readable is enough: the contents aren't checked, so the name alone has to tell one
    // recipe from another.
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    // Written aside and renamed, so that an interrupted run leaves no half a picture.
    const std::string partial = path + ".partial";
    if (png) {
        writePhotographicPng(partial, picture.side);
    } else {
        writePhotographicJpeg(partial, picture.side);
    }
    // The partial file lies in the same folder, so this is a rename within one file system and the
    // final name appears in one step.
    if (rename(partial.c_str(), path.c_str()) != 0) {
        fail("can't rename " + partial);
    }
    return path;
}

Phases decodeAndUpload(const std::string &path, int runs) {
    Phases phases;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        SDL_Surface *image = IMG_Load(path.c_str());
        phases.decodeSeconds.push_back(secondsSince(start));
        if (!image) {
            fail("can't decode " + path + ": " + IMG_GetError());
        }
        // The clock restarts after the check, so neither phase includes the other.
        start = Clock::now();
        GLuint texture = upload(image);
        // glTexImage2D may return before the driver is done; without this the rest of the work
        // would escape the measured time.
        glFinish();
        phases.uploadSeconds.push_back(secondsSince(start));
        // Freed outside the timed span and in each run, so memory doesn't pile up over the runs.
        glDeleteTextures(1, &texture);
        SDL_FreeSurface(image);
    }
    return phases;
}

std::vector<double> imgLoadTimes(const std::string &path, int runs) {
    std::vector<double> times;
    // Its time is thrown away, so that loading the library doesn't stand out in the first sample.
    SDL_FreeSurface(IMG_Load(path.c_str())); // the first call also loads libpng
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        SDL_Surface *image = IMG_Load(path.c_str());
        times.push_back(secondsSince(start));
        SDL_FreeSurface(image);
    }
    return times;
}

// The pixels uploaded as the demo uploads them.
std::vector<double> uploadTimes(const std::string &path, int runs) {
    // Decoded once, outside the timing; each run then uploads the same pixels to a new texture.
    SDL_Surface *image = IMG_Load(path.c_str());
    if (!image) {
        fail("can't decode " + path + ": " + IMG_GetError());
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const GLuint texture = upload(image);
        glFinish();
        times.push_back(secondsSince(start));
        glDeleteTextures(1, &texture);
    }
    SDL_FreeSurface(image);
    return times;
}

// Only meaningful before anything else in the process has decoded a picture: after imgLoadTimes,
// say, the libraries' pages are already resident and the difference shrinks.
long rssKiBOfFirstDecode(const std::string &path) {
    const long before = statusKiB(getpid(), "VmRSS:");
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    // The surface is freed before the second reading, so the figure is what stays resident rather
    // than the peak during decoding.
    SDL_FreeSurface(IMG_Load(path.c_str()));
    return statusKiB(getpid(), "VmRSS:") - before;
}
