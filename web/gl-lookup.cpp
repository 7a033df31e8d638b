// gl-lookup: the page's eglGetProcAddress, which finds nothing. The program calls WebGL's
// functions by name at build time; only SDL would look one up as it runs (for
// SDL_GL_GetAttribute and SDL_GL_ExtensionSupported, which the program never calls), and
// emscripten's own lookup links every WebGL function it has into the page, used or not: a
// fifth of the program's files, gzip'd. Those SDL calls fail here, saying so.
#include <EGL/egl.h>

__eglMustCastToProperFunctionPointerType eglGetProcAddress(const char *procname) {
    (void)procname;
    return nullptr;
}
