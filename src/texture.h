// texture: turns an image file into a swizzled OpenGL ES 2D texture: a decoded surface's way
// into GL.
#pragma once

#include "gl/gl.h"
#include <SDL.h>

// Uploads a 24- or 32-bit surface into a new texture, left bound to GL_TEXTURE_2D.
// `name` is what the log lines call the image. Returns 0 after logging why it failed.
GLuint createTextureFromSurface(const SDL_Surface *surface, const char *name);

// Reads and decodes `filename` (image/image.h) and uploads it. Returns 0 after logging why it
// failed.
GLuint loadTexture(const char *filename);
void destroyTexture(GLuint texture);
