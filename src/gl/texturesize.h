// gl/texturesize: the largest texture the driver holds, and the refusal of a larger one.
#pragma once

#include "gl/gl.h"

// The side of the largest texture the driver holds.
GLint largestTextureSide();

// True when the driver, whose largest texture side is `largestSide`, can hold a texture of
// this size; otherwise it logs the line GL's own refusal gives.
bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name);
