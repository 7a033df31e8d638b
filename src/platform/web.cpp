// platform/web: the canvas and its WebGL in a browser's page.
#include "gl/gl.h"
#include "platform/platform.h"

// A browser's ES 2.0 is WebGL 1, which has no "#version 300 es"; ES 3.0 is WebGL 2.
int glesMajorVersion() {
    return 3;
}

// The page sizes the canvas (at most 640 × 480 CSS pixels, less on a narrow screen), and its
// CSS pixels are larger than the screen's on a high-DPI screen: asked for this, SDL gives the
// canvas a backing store of the screen's pixels for the size shown, before the context exists
// and again whenever the size or the pixel ratio changes (it follows them only for a resizable
// window), so that the picture fills it sharply.
Uint32 platformWindowFlags() {
    return SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
}

void prepareKeyboard() {
    // Keys pressed while the canvas has the focus alone reach the program: SDL cancels each
    // key it is given, and would take them from the whole page (scrolling, Tab, copying).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // The demo reads no text: while SDL takes text input, SDL 2.32 leaves a printable key's
    // press (Space) and some others (PageDown) to the page, to be typed or to scroll it.
    SDL_StopTextInput();
}

// A canvas given a new backing store keeps WebGL's old viewport and holds nothing: the frame
// drawn for the event fills the new one, on black as at the start.
void followDrawableSize(SDL_Window *window, const SDL_Event &event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// WebGL 2 has none: the texture's pixels are uploaded in the order R, G, B(, A).
bool textureSwizzleAvailable() {
    return false;
}
