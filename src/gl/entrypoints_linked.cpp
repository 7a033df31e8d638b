// gl/entrypoints_linked: where the program links a GL library, which has every entry point.
#include "gl/gl.h"

const char *missingGlEntryPoint() {
    return nullptr;
}
