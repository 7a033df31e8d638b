// gl/channelmask: which texture component a pixel format's channel mask selects.
#pragma once

#include <GLES3/gl3.h>
#include <cstdint>

// The component (GL_RED, GL_GREEN, GL_BLUE or GL_ALPHA) that glTexImage2D fills from
// the byte `channelMask` selects in a pixel of `bytesPerPixel` bytes, or 0 when the mask
// names no single byte of such a pixel.
//
// SDL reads a pixel as one native integer, so the same mask names the first byte in
// memory on one byte order and a later byte on the other.
GLint swizzleForChannelMask(uint32_t channelMask, int bytesPerPixel, bool bigEndian);
