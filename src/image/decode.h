// image/decode: the picture's file read, checked and decoded by SDL_image, cheapest step first.
#pragma once

#include <SDL.h>

// Reads `filename` whole, refuses a declared size the driver could not hold (lowering
// `cpuLimitSeconds` to what the declared size allows), declines the formats SDL_image cannot
// safely be handed, and decodes the rest within a budget of memory. NULL after logging why.
SDL_Surface *decodeImageFile(const char *filename, long long largestSide,
                             SDL_atomic_t *cpuLimitSeconds);
