// texture: turns an image file into a swizzled OpenGL ES 2D texture.
#pragma once

#include "glfunctions.h"
#include <SDL.h>

// Sets `swizzleParam` on the bound GL_TEXTURE_2D to the component that `channelMask`
// selects in a pixel of `bytesPerPixel` bytes. Logs and returns false for a mask it
// does not know.
bool channelMaskToSwizzle(GLenum swizzleParam, Uint32 channelMask, int bytesPerPixel);

// Uploads a 24- or 32-bit surface into a new texture, left bound to GL_TEXTURE_2D.
// `name` is what the log lines call the image. Returns 0 after logging why it failed.
GLuint createTextureFromSurface(const SDL_Surface *surface, const char *name);

// Decodes `filename` with SDL_image and uploads it. Returns 0 after logging why it failed.
GLuint loadTexture(const char *filename);
void destroyTexture(GLuint texture);
