// platform/posix: the process, its signals and its limits on Linux and in a browser's page
// (whose C library is a POSIX one).
#include <SDL.h>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "platform/platform.h"
#include "platform/system.h"

// A standard stream started closed would have its number taken by the next file or
// connection opened, and the counter lines written into, say, the X connection.
static void openClosedStandardStreams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            // Takes the lowest free number, which is `fd`.
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
}

// Each child the demo forks (the X11 message box, the zenity that shows a Wayland one) is
// killed with it, so that no box is left on screen with nobody to answer to. A page has no
// children.
static void endChildrenWithDemo() {
#ifdef __linux__
    pthread_atfork(NULL, NULL, [] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
}

void prepareProcess() {
    openClosedStandardStreams();
    endChildrenWithDemo();
}

void requestEglDrivers() {
    SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");
    // EGL alone: the X11 driver would otherwise first set up GLX (a throw-away context),
    // which the demo never uses, costs start-up time and fails where the server has no GLX.
    SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
}

static void endOnSignal(int) {
    _exit(1);
}

void showError(const char *message) {
    struct sigaction ending = {};
    ending.sa_handler = endOnSignal;
    struct sigaction previousTerm, previousInt;
    sigaction(SIGTERM, &ending, &previousTerm);
    sigaction(SIGINT, &ending, &previousInt);
    showErrorBox(message);
    sigaction(SIGTERM, &previousTerm, NULL);
    sigaction(SIGINT, &previousInt, NULL);
}

double processCpuSeconds() {
    return static_cast<double>(clock()) / CLOCKS_PER_SEC;
}

// What the kernel counts against RLIMIT_DATA now, the process's private writable memory, in
// bytes; -1 where there is no /proc.
static long long privateMemoryBytes() {
#ifdef __EMSCRIPTEN__
    // A page has no file system at all (its program fetches its files), and emscripten's
    // stand-in would open any name as standard input.
    return -1;
#endif
    long long dataKiB = -1;
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) && sscanf(line, "VmData: %lld", &dataKiB) != 1) {
        }
        fclose(status);
    }
    return dataKiB < 0 ? -1 : dataKiB * 1024;
}

// Decoders allocate the image a file declares before they read its data. No cap is set
// where the memory cannot be measured, or a tighter limit is set already.
MemoryCap capDecoderMemory(long long budget) {
    MemoryCap cap = {false, 0};
    const long long used = privateMemoryBytes();
    struct rlimit previous;
    // cppcheck-suppress knownConditionTrueFalse ; always so on a page
    if (used < 0 || getrlimit(RLIMIT_DATA, &previous) != 0) {
        return cap;
    }
    const long long limit = used + budget;
    // A 32-bit CPU's limit may be too narrow for the cap: there it stays as it is.
    if (static_cast<long long>(static_cast<rlim_t>(limit)) != limit ||
        (previous.rlim_cur != RLIM_INFINITY && previous.rlim_cur <= static_cast<rlim_t>(limit))) {
        return cap;
    }
    struct rlimit capped = previous;
    capped.rlim_cur = static_cast<rlim_t>(limit);
    cap.capped = setrlimit(RLIMIT_DATA, &capped) == 0;
    cap.previous = previous.rlim_cur;
    return cap;
}

void uncapDecoderMemory(MemoryCap cap) {
    struct rlimit limit;
    if (cap.capped && getrlimit(RLIMIT_DATA, &limit) == 0) {
        limit.rlim_cur = static_cast<rlim_t>(cap.previous);
        setrlimit(RLIMIT_DATA, &limit);
    }
}

// The signals a crashing decoder raises, and what handled them before.
static const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static const size_t CRASH_SIGNAL_COUNT = sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0];
static struct sigaction previousCrashActions[CRASH_SIGNAL_COUNT];

// A signal handler reaches only what is global: the watched thread and what to tell.
struct CrashWatch {
    pthread_t thread;
    void (*volatile onCrash)(int signal, void *data);
    void *volatile data;
};
static CrashWatch crashWatch;

// Calls into no library but the C library's own: a thread given up on may crash once the
// demo is ending, when SDL is gone (sdl2-compat unloads SDL3 at exit), and a fault inside
// this handler would end the process with the signal.
static void parkCrashedThread(int signal) {
    if (crashWatch.onCrash && pthread_equal(crashWatch.thread, pthread_self())) {
        crashWatch.onCrash(signal, crashWatch.data);
        for (;;) {
            pause();
        }
    }
    for (size_t i = 0; i < CRASH_SIGNAL_COUNT; ++i) {
        if (CRASH_SIGNALS[i] == signal) {
            sigaction(signal, &previousCrashActions[i], NULL);
        }
    }
    raise(signal); // delivered on return, for a fault as for a raised signal
}

// The handlers stay from the first watch on, for the rest of the process: a decode given up
// on may still crash.
void watchThisThreadForCrashes(void (*onCrash)(int signal, void *data), void *data) {
    static bool handling = false;
    if (!handling) {
        struct sigaction parking = {};
        parking.sa_handler = parkCrashedThread;
        for (size_t i = 0; i < CRASH_SIGNAL_COUNT; ++i) {
            sigaction(CRASH_SIGNALS[i], &parking, &previousCrashActions[i]);
        }
        handling = true;
    }
    crashWatch.onCrash = NULL;
    crashWatch.thread = pthread_self();
    crashWatch.data = data;
    crashWatch.onCrash = onCrash;
}

void stopWatchingCrashes() {
    crashWatch.onCrash = NULL;
}
