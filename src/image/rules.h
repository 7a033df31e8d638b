// image/rules: what the picture's route allows a load, named once: the budgets of its time and
// memory, and the type a file's name gives it.
#pragma once

#include <cstring>

// The CPU time a decode may take: what a file's contents cost (a vector image's shapes, a
// progressive JPEG's scans) no look at its header can bound. It grows with the pixels the
// header declares, generously enough for a CPU several times slower than today's or a run
// under valgrind: a plain photograph of the largest size takes a few seconds here.
const int DECODE_BASE_SECONDS = 10;
const int DECODE_SECONDS_PER_MEGAPIXEL = 2;

// Room for an image file's headers, palettes and other chunks beside its pixels.
const long long IMAGE_FILE_HEADROOM_BYTES = 64LL << 20;

// What a decode may take on top of three times the largest image: room to work in. A
// progressive JPEG keeps every coefficient until its last scan, two bytes a sample: a CMYK
// one of the largest size needs twice the image for them, beside the image itself.
const long long DECODE_WORKING_ROOM_BYTES = 256LL << 20;

// The bytes of the largest image the driver holds: `largestSide` squared, four bytes a
// pixel, counted in 64 bits on every CPU (32768² × 4 wraps a 32-bit size).
inline long long largestImageBytes(long long largestSide) {
    return largestSide * largestSide * 4;
}

// The largest file such an image can come in: its pixels stored plainly, and the headroom.
inline long long largestImageFileBytes(long long largestSide) {
    return largestImageBytes(largestSide) + IMAGE_FILE_HEADROOM_BYTES;
}

// The memory a decode may take on top of what the demo held before it.
inline long long decodeMemoryBudget(long long largestSide) {
    return 3 * largestImageBytes(largestSide) + DECODE_WORKING_ROOM_BYTES;
}

inline int decodeCpuLimitSeconds(long long width, long long height) {
    return DECODE_BASE_SECONDS +
           static_cast<int>(width * height * DECODE_SECONDS_PER_MEGAPIXEL / (1 << 20));
}

// The type SDL_image is told a file is, for the formats that have no signature: its name's
// extension, or "" where it has none.
inline const char *imageTypeOf(const char *filename) {
    const char *dot = strrchr(filename, '.');
    return dot ? dot + 1 : "";
}
