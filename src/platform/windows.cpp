// platform/windows: the process, its clock and its limits on Windows.
#include <SDL.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "platform/platform.h"
#include "platform/system.h"

// Windows keeps a program's standard handles apart from the files it opens: a closed one is
// never handed to another file. Its C library writes "\r\n" for "\n" unless told otherwise;
// the counter lines end in "\n" alone, as everywhere else. A child process is not killed
// with its parent there, and the demo starts none.
void prepareProcess() {
    _setmode(_fileno(stdout), _O_BINARY);
}

// SDL's X11 driver's choice does not arise, and asking for EGL would make SDL load an EGL
// DLL (ANGLE's), which Windows does not have: SDL asks the GPU driver's WGL for an OpenGL ES
// context.
void requestEglDrivers() {}

// Windows has no signals to end a program with while its box is up: the box is closed as
// any window is.
void showError(const char *message) {
    showErrorBox(message);
}

// clock() counts wall time there.
double processCpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const ULONGLONG hundredsOfNs =
        (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32) + kernel.dwLowDateTime +
        (static_cast<ULONGLONG>(user.dwHighDateTime) << 32) + user.dwLowDateTime;
    return static_cast<double>(hundredsOfNs) / 1e7;
}

// Windows has no limit a process sets on its own memory: there the declared-size and
// file-size checks alone bound a decode.
MemoryCap capDecoderMemory(long long) {
    return MemoryCap{false, 0};
}

void uncapDecoderMemory(MemoryCap) {}

// Windows ends a crashed program itself.
void watchThisThreadForCrashes(void (*)(int, void *), void *) {}

void stopWatchingCrashes() {}
