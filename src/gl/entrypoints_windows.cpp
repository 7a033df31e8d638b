// gl/entrypoints_windows: the GL entry points, looked up once in the driver of the current
// context.
#include "gl/gl.h"

#define GL_DEFINE_ENTRY_POINT(type, name) type name = nullptr;
GL_ENTRY_POINTS(GL_DEFINE_ENTRY_POINT)
#undef GL_DEFINE_ENTRY_POINT

// A driver without one would crash at its first call, long after start-up.
const char *missingGlEntryPoint() {
#define GL_LOOK_UP_ENTRY_POINT(type, name)                                                         \
    name = reinterpret_cast<type>(SDL_GL_GetProcAddress(#name));                                   \
    if (!name) {                                                                                   \
        return #name;                                                                              \
    }
    GL_ENTRY_POINTS(GL_LOOK_UP_ENTRY_POINT)
#undef GL_LOOK_UP_ENTRY_POINT
    return nullptr;
}
