// platform/desktop: the window and its GL on Linux and Windows.
#include <cstdlib>

#include "gl/gl.h"
#include "platform/platform.h"

void endProcess(int status) {
    exit(status);
}

int glesMajorVersion() {
    return 2;
}

// On Wayland a high-DPI window's framebuffer would be larger than its 640 × 480.
Uint32 platformWindowFlags() {
    return 0;
}

void prepareKeyboard() {}

// The window keeps its size.
void followDrawableSize(SDL_Window *, const SDL_Event &) {}

bool textureSwizzleAvailable() {
    return true;
}

// SDL_image decodes every format.
bool platformDecodesImages() {
    return false;
}

SDL_Surface *decodeWithPlatform(InputFile *, const char *, int, int) {
    SDL_SetError("Only a browser's page decodes pictures itself");
    return NULL;
}

bool uploadedByPlatform(const SDL_Surface *) {
    return false;
}
