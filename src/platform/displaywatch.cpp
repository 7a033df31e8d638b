// platform/displaywatch: ends the demo at once, with status 1, when its display goes away.
//
// Why a thread of its own: once the display is gone, the libraries below the demo do not all
// come back to it. Xlib answers a lost connection with exit(1), whose exit handlers then wait
// on the dead connection; Mesa's software swap and libdecor's event dispatch retry it for
// ever. The watch uses neither SDL's video nor GL: it waits for the server to hang up, logs
// and ends the process.
#include "platform/displaywatch.h"

#include <SDL_syswm.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client.h>
#endif

// Who ends the run. The watch ends it on losing the display; the exit handler claims
// QUITTING for the time SDL_Quit runs and QUIT once it has returned, when SDL no longer
// needs the display.
enum WatchState : unsigned char { UNWATCHED, WATCHING, REPORTING_LOSS, QUITTING, QUIT };

struct DisplayWatch {
    // A duplicate of the connection's descriptor: it stays open, and names the same
    // connection, after SDL_Quit has closed SDL's own.
    int connection;
    // Whether SDL_Quit's own disconnect hangs the duplicate up too: xcb shuts the socket down
    // before closing it, while libwayland only closes its descriptor.
    bool hungUpBySdlQuit;
    std::string displayName;
    std::atomic<WatchState> state;
};

// The descriptor of the connection to the window's display, the display's name and whether
// SDL_Quit hangs the connection up, or -1 where the window system is neither X11 nor Wayland.
static int displayConnection(SDL_Window *window, std::string *displayName, bool *hungUpBySdlQuit) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        return -1;
    }
    switch (info.subsystem) {
#ifdef SDL_VIDEO_DRIVER_X11
    case SDL_SYSWM_X11:
        *displayName = DisplayString(info.info.x11.display);
        *hungUpBySdlQuit = true;
        return ConnectionNumber(info.info.x11.display);
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
    case SDL_SYSWM_WAYLAND: {
        const char *socket = SDL_getenv("WAYLAND_DISPLAY");
        *displayName = socket && *socket ? socket : "wayland-0";
        *hungUpBySdlQuit = false;
        return wl_display_get_fd(info.info.wl.display);
    }
#endif
    default:
        // unused where SDL has neither driver
        (void)displayName;
        (void)hungUpBySdlQuit;
        return -1;
    }
}

// Waits up to `timeoutMs` (-1: for ever) for the server to close its end of the connection,
// as it does when it ends or drops this client: 1 once it has, 0 if not yet, -1 (with errno)
// where the connection cannot be watched.
static int awaitHangUp(int connection, int timeoutMs) {
    // Without POLLIN, what the server sends does not wake it: only its hang-up, or an error.
    pollfd watched = {connection, POLLRDHUP, 0};
    int ready;
    do {
        ready = poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready;
}

// Takes the report of the loss over from `expected`; false if the state was another.
static bool claimReport(DisplayWatch *watch, WatchState expected) {
    return watch->state.compare_exchange_strong(expected, REPORTING_LOSS);
}

[[noreturn]] static void reportLoss(const DisplayWatch *watch) {
    SDL_Log("The connection to display %s was lost", watch->displayName.c_str());
    // Not exit(): its handlers would run the libraries' clean-up against the dead display.
    _exit(1);
}

// The thread that reports the loss, or the thread that called, ends the process: this one
// waits for that.
[[noreturn]] static void awaitTheEnd() {
    for (;;) {
        pause();
    }
}

static void *endOnConnectionLoss(void *argument) {
    DisplayWatch *watch = static_cast<DisplayWatch *>(argument);
    if (awaitHangUp(watch->connection, -1) < 0) {
        SDL_Log("Can't watch the connection to the display %s: %s\n", watch->displayName.c_str(),
                strerror(errno));
    } else if (claimReport(watch, WATCHING) ||
               (!watch->hungUpBySdlQuit && claimReport(watch, QUITTING))) {
        reportLoss(watch);
    }
    // Here the watch cannot watch, SDL is done with the display, or SDL_Quit has hung the
    // connection up or may have: should the display have died first, Xlib ends the process
    // from inside SDL_Quit, and reportLossInsideSdlQuit reports it. The thread never returns,
    // so that none ends while the process does: LeakSanitizer stops every thread then, to
    // look for leaks.
    awaitTheEnd();
}

// Starts the thread that ends the process once the watched connection is lost; 0, or the
// reason it could not.
static int startWatchThread(DisplayWatch *watch) {
    // Signals stay with the main thread, where SDL turns SIGTERM and SIGINT into quit events.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    const int error = pthread_create(&thread, nullptr, endOnConnectionLoss, watch);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (error == 0) {
        pthread_detach(thread);
    }
    return error;
}

void watchDisplayConnection(DisplayWatch *watch, SDL_Window *window) {
    std::string displayName;
    bool hungUpBySdlQuit = false;
    const int connection = displayConnection(window, &displayName, &hungUpBySdlQuit);
    // cppcheck-suppress knownConditionTrueFalse ; it reads no SDL config, so sees no driver
    if (connection < 0) {
        return;
    }
    const int duplicate = fcntl(connection, F_DUPFD_CLOEXEC, 0);
    if (duplicate < 0) {
        SDL_Log("Can't watch the connection to the display %s: %s\n", displayName.c_str(),
                strerror(errno));
        return;
    }
    watch->connection = duplicate;
    watch->hungUpBySdlQuit = hungUpBySdlQuit;
    watch->displayName = std::move(displayName);
    // Before the thread starts, which reads it; the exit handler reads it on this thread.
    watch->state = WATCHING;
    const int error = startWatchThread(watch);
    if (error != 0) {
        watch->state = UNWATCHED;
        SDL_Log("Can't watch the connection to the display %s: %s\n", watch->displayName.c_str(),
                strerror(error));
        close(duplicate);
    }
}

// Registered as SDL_Quit starts, so run once it has returned, or sooner: when Xlib ends the
// process from inside it, having lost the display there.
static void reportLossInsideSdlQuit(int, void *argument) {
    DisplayWatch *watch = static_cast<DisplayWatch *>(argument);
    if (claimReport(watch, QUITTING)) {
        reportLoss(watch);
    }
    if (watch->state == REPORTING_LOSS) {
        awaitTheEnd();
    }
}

static void quitSdlUnlessDisplayLost(int, void *argument) {
    DisplayWatch *watch = static_cast<DisplayWatch *>(argument);
    if (watch->state == UNWATCHED) {
        SDL_Quit();
        return;
    }
    WatchState watching = WATCHING;
    if (awaitHangUp(watch->connection, 0) > 0 ||
        !watch->state.compare_exchange_strong(watching, QUITTING)) {
        // The watch has seen the loss too: it logs it and ends the process.
        awaitTheEnd();
    }
    on_exit(reportLossInsideSdlQuit, watch);
    SDL_Quit();
    // Where SDL_Quit leaves the connection open, a hang-up by now is the server's, come while
    // SDL_Quit ran: reported here should SDL_Quit have returned before the watch woke.
    if (!watch->hungUpBySdlQuit && awaitHangUp(watch->connection, 0) > 0 &&
        claimReport(watch, QUITTING)) {
        reportLoss(watch);
    }
    WatchState quitting = QUITTING;
    if (!watch->state.compare_exchange_strong(quitting, QUIT)) {
        // The watch is reporting a loss it saw while SDL_Quit ran.
        awaitTheEnd();
    }
}

DisplayWatch *quitSdlAtExit() {
    // The watch lives as long as the process: its thread and the exit handlers share it.
    DisplayWatch *watch = new DisplayWatch{-1, false, {}, {UNWATCHED}};
    // on_exit, unlike atexit, hands the handler its watch.
    on_exit(quitSdlUnlessDisplayLost, watch);
    return watch;
}
