// preload_shim: stands in for the few calls whose failure or effect a test cannot reach
// through the real stack. Loaded with LD_PRELOAD into the demo under test, and so into any
// program that starts it: it links no library of its own, and finds SDL's calls in the
// demo (loaded beside the sanitizer runtime, SDL hangs a program not built with it).
//
//   TESSOLUME_TEST_MSGBOX_LOG=path     message boxes are appended to `path`, not shown
//   TESSOLUME_TEST_FAIL_CONTEXT=1      SDL_GL_CreateContext fails
//   TESSOLUME_TEST_EMPTY_INFO_LOG=1    compile and link logs report a length of 0, as a
//                                      driver may
//   TESSOLUME_TEST_FAULT=leak          creating the context loses a block, or reads one byte
//   TESSOLUME_TEST_FAULT=bad-read      past one: faults in a frame of ours for memcheck to find
//   TESSOLUME_TEST_FAULT=watch-poll    a poll for the display's hang-up alone fails (ENOMEM)
//   TESSOLUME_TEST_IDLE_FILE=path      the first byte of `path` is 1 while the main thread is
//                                      in SDL's wait for input, and 0 once it is out
//   TESSOLUME_TEST_DECODER=crash       the image decoder dies of SIGSEGV, waits for ever
//   TESSOLUME_TEST_DECODER=stall       without using CPU time, computes for ever, or first
//   TESSOLUME_TEST_DECODER=spin        asks for 4 GiB, more than its budget
//   TESSOLUME_TEST_DECODER=hog
//   TESSOLUME_TEST_FAULT=no-thread     SDL_CreateThread fails, as where a process may have
//                                      no more threads
//   TESSOLUME_TEST_HOLD_UPLOAD=path    the picture's upload waits before its first band of
//                                      rows until a quit is queued, the first byte of `path`
//                                      saying so meanwhile
//   TESSOLUME_TEST_HOLD_SDL_QUIT=path  SDL_Quit waits for the test before SDL's own runs, and
//                                      the exit does after the demo's exit handlers, through
//                                      the first byte of `path` (HeldQuit)
#include <GLES3/gl3.h>
#include <SDL.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "test_variables.h"

static void injectFault() {
    const char *fault = getenv("TESSOLUME_TEST_FAULT");
    if (!fault) {
        return;
    }
    // Through volatiles, so that the compiler keeps both faults as written.
    if (strcmp(fault, "leak") == 0) {
        char *volatile block = static_cast<char *>(malloc(64));
        block[0] = 1;
        block = nullptr;
    } else if (strcmp(fault, "bad-read") == 0) {
        volatile int size = 16;
        char *block = static_cast<char *>(calloc(1, size));
        volatile char pastTheEnd = block[size];
        (void)pastTheEnd;
        free(block);
    }
}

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
    injectFault();
    if (!getenv("TESSOLUME_TEST_FAIL_CONTEXT")) {
        auto real = reinterpret_cast<decltype(&SDL_GL_CreateContext)>(
            dlsym(RTLD_NEXT, "SDL_GL_CreateContext"));
        return real(window);
    }
    const auto setError =
        reinterpret_cast<decltype(&SDL_SetError)>(dlsym(RTLD_DEFAULT, "SDL_SetError"));
    setError("context creation refused by the test");
    return NULL;
}

// The driver's answer, with the info log's length replaced by 0 when asked to.
template <typename Query>
static void queryWithEmptyLog(const char *name, GLuint object, GLenum pname, GLint *params) {
    auto real = reinterpret_cast<Query>(dlsym(RTLD_NEXT, name));
    real(object, pname, params);
    if (pname == GL_INFO_LOG_LENGTH && getenv("TESSOLUME_TEST_EMPTY_INFO_LOG")) {
        *params = 0;
    }
}

extern "C" void glGetShaderiv(GLuint shader, GLenum pname, GLint *params) {
    queryWithEmptyLog<decltype(&glGetShaderiv)>("glGetShaderiv", shader, pname, params);
}

extern "C" void glGetProgramiv(GLuint program, GLenum pname, GLint *params) {
    queryWithEmptyLog<decltype(&glGetProgramiv)>("glGetProgramiv", program, pname, params);
}

// SDL_image's decode of a stream, with a decoder's faults put in front of it when asked. The
// declaration is SDL_image's, written out: the shim takes SDL's headers alone.
extern "C" SDL_Surface *IMG_LoadTyped_RW(SDL_RWops *source, int freeSource, const char *type) {
    const char *fault = getenv("TESSOLUME_TEST_DECODER");
    if (fault && strcmp(fault, "crash") == 0) {
        raise(SIGSEGV);
    } else if (fault && strcmp(fault, "stall") == 0) {
        for (;;) {
            pause();
        }
    } else if (fault && strcmp(fault, "spin") == 0) {
        for (volatile unsigned long turns = 0;; turns = turns + 1) {
        }
    } else if (fault && strcmp(fault, "hog") == 0) {
        // Kept through a volatile: a block that is only freed may be left out, and GCC 16
        // leaves out this one.
        void *volatile block = malloc(size_t(4) << 30);
        if (!block) {
            const auto setError =
                reinterpret_cast<decltype(&SDL_SetError)>(dlsym(RTLD_DEFAULT, "SDL_SetError"));
            setError("Out of memory");
            if (freeSource) {
                source->close(source);
            }
            return NULL;
        }
        free(block);
    }
    auto real = reinterpret_cast<decltype(&IMG_LoadTyped_RW)>(dlsym(RTLD_NEXT, "IMG_LoadTyped_RW"));
    return real(source, freeSource, type);
}

// Marks the main thread as in or out of its wait for input.
static void markAwaitingInput(bool awaiting) {
    static const int file = [] {
        const char *path = getenv("TESSOLUME_TEST_IDLE_FILE");
        return path ? open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644) : -1;
    }();
    const char state = awaiting ? 1 : 0;
    if (file >= 0 && pwrite(file, &state, 1, 0) != 1) {
        abort(); // the test would wait for idle in vain
    }
}

// Whether the main thread's poll of `fds` is SDL's wait for input on its one connection,
// which asks for POLLIN | POLLPRI; Xlib's and libwayland's waits for a reply mid-frame ask
// for POLLIN alone.
static bool awaitsInput(const pollfd *fds, nfds_t count) {
    return count == 1 && fds[0].events == (POLLIN | POLLPRI) && gettid() == getpid();
}

// Runs the real wait with the main thread marked as awaiting input while it is in it.
template <typename Wait> static int markedWait(bool awaitingInput, Wait wait) {
    if (awaitingInput) {
        markAwaitingInput(true);
    }
    const int ready = wait();
    if (awaitingInput) {
        const int pollError = errno;
        markAwaitingInput(false);
        errno = pollError;
    }
    return ready;
}

// SDL 2 waits with poll() and no timeout; checking for input without waiting polls with a
// timeout of 0. Every CPU has this call, so the test's idle probe reads it from here. The
// display watch polls for POLLRDHUP alone.
extern "C" int poll(pollfd *fds, nfds_t count, int timeout) {
    static const auto real = reinterpret_cast<decltype(&poll)>(dlsym(RTLD_NEXT, "poll"));
    static const bool watchFails = [] {
        const char *fault = getenv("TESSOLUME_TEST_FAULT");
        return fault && strcmp(fault, "watch-poll") == 0;
    }();
    if (watchFails && count == 1 && fds[0].events == POLLRDHUP) {
        errno = ENOMEM;
        return -1;
    }
    return markedWait(awaitsInput(fds, count) && timeout < 0,
                      [&] { return real(fds, count, timeout); });
}

// SDL3 (under sdl2-compat) waits with ppoll() and a timeout of a few seconds, after which
// it looks once more and waits again; a timeout of 0 is a look without a wait.
extern "C" int ppoll(pollfd *fds, nfds_t count, const timespec *timeout, const sigset_t *mask) {
    static const auto real = reinterpret_cast<decltype(&ppoll)>(dlsym(RTLD_NEXT, "ppoll"));
    const bool waits = !timeout || timeout->tv_sec > 0 || timeout->tv_nsec > 0;
    return markedWait(awaitsInput(fds, count) && waits,
                      [&] { return real(fds, count, timeout, mask); });
}

// Writes `held` to the hold file and waits until the test has written `released`; where the
// file cannot be used, or the test never answers, it goes on.
static void holdForTheTest(HeldQuit held, HeldQuit released) {
    const char *path = getenv(HOLD_SDL_QUIT.name);
    const int file = path ? open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0644) : -1;
    char seen = held;
    if (file < 0 || pwrite(file, &seen, 1, 0) != 1) {
        seen = released;
    }
    // A hang guard only: the test answers within moments.
    for (int waited = 0; seen != released && waited < 120000; waited += 10) {
        usleep(10000);
        if (pread(file, &seen, 1, 0) != 1) {
            seen = released;
        }
    }
    if (file >= 0) {
        close(file);
    }
}

extern "C" void SDL_Quit(void) {
    static const auto real = reinterpret_cast<decltype(&SDL_Quit)>(dlsym(RTLD_NEXT, "SDL_Quit"));
    if (getenv(HOLD_SDL_QUIT.name)) {
        holdForTheTest(HELD_IN_SDL_QUIT, RELEASED_IN_SDL_QUIT);
    }
    real();
}

// Registered before the demo's main runs, this exit handler runs after the demo's own.
__attribute__((constructor)) static void holdAfterTheDemosExitHandlers() {
    if (getenv(HOLD_SDL_QUIT.name)) {
        atexit([] { holdForTheTest(HELD_AFTER_EXIT_HANDLERS, RELEASED_AFTER_EXIT_HANDLERS); });
    }
}

extern "C" SDL_Thread *SDL_CreateThread(SDL_ThreadFunction function, const char *name, void *data) {
    static const auto real =
        reinterpret_cast<decltype(&SDL_CreateThread)>(dlsym(RTLD_NEXT, "SDL_CreateThread"));
    const char *fault = getenv("TESSOLUME_TEST_FAULT");
    if (fault && strcmp(fault, "no-thread") == 0) {
        const auto setError =
            reinterpret_cast<decltype(&SDL_SetError)>(dlsym(RTLD_DEFAULT, "SDL_SetError"));
        setError("Resource temporarily unavailable");
        return NULL;
    }
    return real(function, name, data);
}

// The first band of the picture's rows waits, marked as held, until a quit is queued: the
// test asks for one meanwhile, and the demo must see it before the next band.
extern "C" void glTexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei width,
                                GLsizei height, GLenum format, GLenum type, const void *pixels) {
    static const auto real =
        reinterpret_cast<decltype(&glTexSubImage2D)>(dlsym(RTLD_NEXT, "glTexSubImage2D"));
    static bool held = false;
    const char *path = getenv(HOLD_UPLOAD.name);
    if (!held && path) {
        held = true;
        const auto pump =
            reinterpret_cast<decltype(&SDL_PumpEvents)>(dlsym(RTLD_DEFAULT, "SDL_PumpEvents"));
        const auto hasEvent =
            reinterpret_cast<decltype(&SDL_HasEvent)>(dlsym(RTLD_DEFAULT, "SDL_HasEvent"));
        const int file = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const char state = HELD_IN_UPLOAD;
        if (file < 0 || pwrite(file, &state, 1, 0) != 1) {
            abort(); // the test would wait for the hold in vain
        }
        close(file);
        // A hang guard only: the test asks within moments.
        for (int waited = 0; waited < 120000; waited += 10) {
            pump();
            if (hasEvent(SDL_QUIT)) {
                break;
            }
            usleep(10000);
        }
    }
    real(target, level, x, y, width, height, format, type, pixels);
}
