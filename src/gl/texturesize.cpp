// gl/texturesize: the largest texture the driver holds, and the refusal of a larger one.
#include "gl/texturesize.h"

#include <SDL.h>

GLint largestTextureSide() {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return largest;
}

bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name) {
    if (width > largestSide || height > largestSide) {
        SDL_Log("Creating texture %s failed, code %u\n", name, GL_INVALID_VALUE);
        return false;
    }
    return true;
}
