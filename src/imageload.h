// imageload: an image file turned into a surface, checked at each step before it costs more.
#pragma once

#include <SDL.h>

// True when the driver, whose largest texture side is `largestSide`, can hold a texture of
// this size; otherwise it logs the line GL's own refusal gives.
bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name);

// Reads `filename` whole and decodes it, unless it is no file for a texture of at most
// `largestSide` a side: not a regular file, too large, a declared size too large or a format
// that is declined. NULL after logging why.
SDL_Surface *loadImage(const char *filename, long long largestSide);
