// platform/desktop: the window and its GL on Linux and Windows.
#include "gl/gl.h"
#include "platform/platform.h"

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
