// preload_shim: stands in for the few calls whose failure or effect a test cannot reach
// through the real stack. Loaded with LD_PRELOAD into the demo under test only.
//
//   TESSOLUME_TEST_MSGBOX_LOG=path     message boxes are appended to `path`, not shown
//   TESSOLUME_TEST_FAIL_CONTEXT=1      SDL_GL_CreateContext fails
//   TESSOLUME_TEST_FAIL_CALLOC=bytes   the first calloc of exactly that size fails
#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

extern "C" void *__libc_calloc(size_t count, size_t size);

extern "C" int SDL_ShowSimpleMessageBox(Uint32 flags, const char *title, const char *message,
                                        SDL_Window *window) {
    const char *logPath = getenv("TESSOLUME_TEST_MSGBOX_LOG");
    if (!logPath) {
        auto real = reinterpret_cast<decltype(&SDL_ShowSimpleMessageBox)>(
            dlsym(RTLD_NEXT, "SDL_ShowSimpleMessageBox"));
        return real(flags, title, message, window);
    }
    FILE *log = fopen(logPath, "a");
    if (!log) {
        return -1;
    }
    fprintf(log, "%u|%s|%s|%s\n", flags, title, message, window ? "window" : "none");
    fclose(log);
    return 0;
}

extern "C" SDL_GLContext SDL_GL_CreateContext(SDL_Window *window) {
    if (!getenv("TESSOLUME_TEST_FAIL_CONTEXT")) {
        auto real = reinterpret_cast<decltype(&SDL_GL_CreateContext)>(
            dlsym(RTLD_NEXT, "SDL_GL_CreateContext"));
        return real(window);
    }
    SDL_SetError("context creation refused by the test");
    return NULL;
}

extern "C" void *calloc(size_t count, size_t size) {
    static bool failed = false;
    // getenv allocates nothing, so asking it here cannot recurse.
    const char *failSize = getenv("TESSOLUME_TEST_FAIL_CALLOC");
    if (!failed && failSize && count * size == strtoull(failSize, NULL, 10)) {
        failed = true;
        return NULL;
    }
    return __libc_calloc(count, size);
}
