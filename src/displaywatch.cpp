// displaywatch: ends the demo at once, with status 1, when its display goes away.
//
// Why a thread of its own: once the display is gone, the libraries below the demo do not all
// come back to it. Xlib answers a lost connection with exit(1), whose exit handlers then wait
// on the dead connection; Mesa's software swap and libdecor's event dispatch retry it for
// ever. The watch uses neither SDL's video nor GL: it waits for the server to hang up, logs
// and ends the process.
#include "displaywatch.h"

#include <SDL_syswm.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <unistd.h>
#ifdef SDL_VIDEO_DRIVER_WAYLAND
#include <wayland-client.h>
#endif

// The name of the window's data that holds its watch.
static const char *const DISPLAY_WATCH = "tessolume.displayWatch";

// Who ends the run: the watch, on losing the display, or the exit handler, whose SDL_Quit
// shuts the connection down itself.
enum WatchState : unsigned char { WATCHING, REPORTING_LOSS, QUITTING };

struct DisplayWatch {
    // A duplicate of the connection's descriptor: it stays open, and names the same
    // connection, after SDL_Quit has closed SDL's own.
    int connection;
    std::string displayName;
    std::atomic<WatchState> state;
};

// The descriptor of the connection to the window's display and the display's name, or -1
// where the window system is neither X11 nor Wayland.
static int displayConnection(SDL_Window *window, std::string *displayName) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) {
        return -1;
    }
    switch (info.subsystem) {
#ifdef SDL_VIDEO_DRIVER_X11
    case SDL_SYSWM_X11:
        *displayName = DisplayString(info.info.x11.display);
        return ConnectionNumber(info.info.x11.display);
#endif
#ifdef SDL_VIDEO_DRIVER_WAYLAND
    case SDL_SYSWM_WAYLAND: {
        const char *socket = SDL_getenv("WAYLAND_DISPLAY");
        *displayName = socket && *socket ? socket : "wayland-0";
        return wl_display_get_fd(info.info.wl.display);
    }
#endif
    default:
        (void)displayName; // unused where SDL has neither driver, as in a browser
        return -1;
    }
}

// Waits up to `timeoutMs` (-1: for ever) for the server to close its end of the connection,
// as it does when it ends or drops this client; true once it has.
static bool connectionLost(int connection, int timeoutMs) {
    // Without POLLIN, what the server sends does not wake it: only its hang-up, or an error.
    pollfd watched = {connection, POLLRDHUP, 0};
    int ready;
    do {
        ready = poll(&watched, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

static void *endOnConnectionLoss(void *argument) {
    DisplayWatch *watch = static_cast<DisplayWatch *>(argument);
    while (!connectionLost(watch->connection, -1)) {
    }
    WatchState watching = WATCHING;
    if (!watch->state.compare_exchange_strong(watching, REPORTING_LOSS)) {
        // SDL_Quit has shut the connection down: the watch is over.
        close(watch->connection);
        delete watch;
        return nullptr;
    }
    SDL_Log("The connection to display %s was lost", watch->displayName.c_str());
    // Not exit(): its handlers would run the libraries' clean-up against the dead display.
    _exit(1);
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

void watchDisplayConnection(SDL_Window *window) {
    std::string displayName;
    const int connection = displayConnection(window, &displayName);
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
    DisplayWatch *watch = new DisplayWatch{duplicate, std::move(displayName), {WATCHING}};
    const int error = startWatchThread(watch);
    if (error != 0) {
        SDL_Log("Can't watch the connection to the display %s: %s\n", watch->displayName.c_str(),
                strerror(error));
        close(duplicate);
        delete watch;
        return;
    }
    // The watch lives as long as the process; the window keeps it for the exit handler.
    SDL_SetWindowData(window, DISPLAY_WATCH, watch);
}

void quitSdlUnlessDisplayLost() {
    SDL_Window *window = SDL_GL_GetCurrentWindow();
    DisplayWatch *watch =
        window ? static_cast<DisplayWatch *>(SDL_GetWindowData(window, DISPLAY_WATCH)) : nullptr;
    WatchState watching = WATCHING;
    if (watch && (connectionLost(watch->connection, 0) ||
                  !watch->state.compare_exchange_strong(watching, QUITTING))) {
        // The watch has seen the loss too: it logs it and ends the process.
        for (;;) {
            pause();
        }
    }
    SDL_Quit();
}
