// gl/entrypoints_web: WebGL's functions, which the page's program calls by name at build
// time, and a lookup by name that finds none.
#include <EGL/egl.h>

#include "gl/gl.h"

const char *missingGlEntryPoint() {
    return nullptr;
}

// Only SDL would look one up as the program runs (for SDL_GL_GetAttribute and
// SDL_GL_ExtensionSupported, which the program never calls), and emscripten's own lookup
// links every WebGL function it has into the page, used or not: a fifth of the program's
// files, gzip'd. Those SDL calls fail here, saying so.
__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char *procname) {
    (void)procname;
    return nullptr;
}
