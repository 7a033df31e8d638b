// image/load: an image file turned into a surface, checked at each step before it costs more,
// on a thread of its own while the demo goes on answering its window.
#include "image/image.h"

#include <GLES3/gl3.h>
#include <SDL_image.h>
#include <csignal>
#include <ctime>
#include <string>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "image/decode.h"
#include "platform/inputfile.h"
#include "image/header.h"
#include "image/stream.h"

bool fitsTextureSize(long long width, long long height, long long largestSide, const char *name) {
    if (width > largestSide || height > largestSide) {
        SDL_Log("Creating texture %s failed, code %u\n", name, GL_INVALID_VALUE);
        return false;
    }
    return true;
}

bool quitRequested() {
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

void logLoadStopped(const char *filename) {
    SDL_Log("Loading image %s failed with error: decoding was stopped by a request to quit",
            filename);
}

// Formats whose SDL_image reader cannot be handed a file from anywhere: declined before it
// runs, with the line the demo gives for each. False, after logging, for those.
static bool acceptedFormat(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        SDL_Log("Loading image %s failed with error: %s", filename, SDL_GetError());
        return false;
    }
    bool accepted = false;
    if (IMG_isGIF(stream)) {
        // Always paletted, which the demo refuses after decoding; its reader (2.6) also
        // indexes outside its tables on some broken files.
        SDL_Log("Can't load image %s; it isn't a 24/32-bit image\n", filename);
    } else if (IMG_isXPM(stream) || IMG_isXCF(stream)) {
        // Their readers (2.6) read through null and past their buffers (XPM), or allocate
        // and loop for whatever a broken file claims (XCF, GIMP's own format).
        SDL_Log("Loading image %s failed with error: %s", filename,
                "XPM and XCF files are not read: SDL_image's readers of them are unsafe");
    } else {
        accepted = true;
    }
    SDL_RWclose(stream);
    return accepted;
}

static int decodeCpuLimitSeconds(long long width, long long height) {
    return DECODE_BASE_SECONDS +
           static_cast<int>(width * height * DECODE_SECONDS_PER_MEGAPIXEL / (1 << 20));
}

// One load, shared by the thread that runs it and the caller that waits for it.
struct ImageLoad {
    std::string filename;
    long long largestSide;
    SDL_sem *done;                // posted once `surface` is set, or the decoder crashed
    SDL_atomic_t cpuLimitSeconds; // lowered to what the declared size allows, once known
    SDL_threadID thread;          // the load's thread, once it runs
    volatile sig_atomic_t crashSignal;
    SDL_Surface *surface;
};

// The load's steps, cheapest first: the file read, the declared size checked, the formats
// declined, the decode.
static SDL_Surface *readAndDecode(ImageLoad *load) {
    const char *filename = load->filename.c_str();
    ImageFile file = readImageFile(filename, largestImageFileBytes(load->largestSide));
    if (!file.bytes) {
        SDL_Log("Loading image %s failed with error: %s", filename, file.error);
        return NULL;
    }
    // The type SDL_image is told, for the formats that have no signature.
    const char *dot = SDL_strrchr(filename, '.');
    long long width = 0, height = 0;
    const bool declared =
        declaredImageSize(file.bytes, file.size, dot ? dot + 1 : "", &width, &height);
    SDL_Surface *surface = NULL;
    // A size the driver would refuse is refused before the decoder allocates it.
    if ((!declared || fitsTextureSize(width, height, load->largestSide, filename)) &&
        acceptedFormat(file.bytes, file.size, filename)) {
        if (declared) {
            SDL_AtomicSet(&load->cpuLimitSeconds, decodeCpuLimitSeconds(width, height));
        }
        surface = decodeImage(file.bytes, file.size, filename, load->largestSide);
    }
    destroyImageFile(&file);
    return surface;
}

// Windows ends a crashed program itself.
#if !defined(_WIN32) && !defined(TESSOLUME_FUZZING)
// The signals a crashing decoder raises, and what handled them before.
static const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
static struct sigaction previousCrashActions[sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]];
// A signal handler reaches only what is global: the load whose thread it watches.
static ImageLoad *volatile watchedLoad;

// On the load's thread, a crash parks the thread for good and wakes the caller, which reports
// it and ends the demo; the decoder's code never runs again. On any other thread the crash is
// the demo's own, handed to what handled it before.
static void parkCrashedLoad(int signal) {
    ImageLoad *load = watchedLoad;
    if (load && load->thread == SDL_ThreadID()) {
        load->crashSignal = signal;
        SDL_SemPost(load->done); // sem_post, which a signal handler may call
        for (;;) {
            pause();
        }
    }
    for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i) {
        if (CRASH_SIGNALS[i] == signal) {
            sigaction(signal, &previousCrashActions[i], NULL);
        }
    }
    raise(signal); // delivered on return, for a fault as for a raised signal
}

// From the first load on, for the rest of the process: a load given up on may still crash.
static void watchForCrashes(ImageLoad *load) {
    static bool handling = false;
    if (!handling) {
        struct sigaction parking = {};
        parking.sa_handler = parkCrashedLoad;
        for (size_t i = 0; i < sizeof CRASH_SIGNALS / sizeof CRASH_SIGNALS[0]; ++i) {
            sigaction(CRASH_SIGNALS[i], &parking, &previousCrashActions[i]);
        }
        handling = true;
    }
    watchedLoad = load;
}

static void stopWatchingCrashes() {
    watchedLoad = NULL;
}
#else
static void watchForCrashes(ImageLoad *) {}
static void stopWatchingCrashes() {}
#endif

// The CPU time the demo has used, all its threads together: a runaway decode shows in it, a
// stopped or starved machine does not.
static double processCpuSeconds() {
#ifdef _WIN32
    // clock() counts wall time there.
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const ULONGLONG hundredsOfNs =
        (static_cast<ULONGLONG>(kernel.dwHighDateTime) << 32) + kernel.dwLowDateTime +
        (static_cast<ULONGLONG>(user.dwHighDateTime) << 32) + user.dwLowDateTime;
    return static_cast<double>(hundredsOfNs) / 1e7;
#else
    return static_cast<double>(clock()) / CLOCKS_PER_SEC;
#endif
}

enum class LoadEnd : Uint8 { DONE, QUIT, OVER_TIME, CRASHED };

// Waits for the load's thread while SDL reads the demo's events.
static LoadEnd waitForImageLoad(ImageLoad *load) {
    const double started = processCpuSeconds();
    while (SDL_SemWaitTimeout(load->done, 10) != 0) {
        if (quitRequested()) {
            return LoadEnd::QUIT;
        }
        if (processCpuSeconds() - started > SDL_AtomicGet(&load->cpuLimitSeconds)) {
            return LoadEnd::OVER_TIME;
        }
    }
    return load->crashSignal ? LoadEnd::CRASHED : LoadEnd::DONE;
}

#ifdef TESSOLUME_FUZZING
// libFuzzer reports a slow or crashing decode with the stack of the thread it runs the target
// on: the fuzz target loads there.
static SDL_Thread *createLoadThread(ImageLoad *) {
    return NULL;
}
#else
static int runImageLoad(void *data) {
    ImageLoad *load = static_cast<ImageLoad *>(data);
    load->thread = SDL_ThreadID();
    load->surface = readAndDecode(load);
    load->thread = 0;
    SDL_SemPost(load->done);
    return 0;
}

// The load's thread, or NULL where none can be had: a browser's page has none, and a process
// may have no room for another.
static SDL_Thread *createLoadThread(ImageLoad *load) {
    return load->done ? SDL_CreateThread(runImageLoad, "image load", load) : NULL;
}
#endif

// Runs the load on a thread of its own, or here where there is none, and waits for it. A
// thread that ended is joined; one given up on is left to end by itself.
static LoadEnd runAndWait(ImageLoad *load) {
    watchForCrashes(load);
    SDL_Thread *thread = createLoadThread(load);
    // cppcheck-suppress knownConditionTrueFalse ; always so in the fuzz target's build alone
    if (!thread) {
        load->surface = readAndDecode(load);
        return LoadEnd::DONE;
    }
    const LoadEnd end = waitForImageLoad(load);
    if (end == LoadEnd::DONE) {
        SDL_WaitThread(thread, NULL);
    } else if (end != LoadEnd::CRASHED) {
        SDL_DetachThread(thread);
    }
    return end;
}

static void destroyImageLoad(ImageLoad *load) {
    SDL_FreeSurface(load->surface);
    if (load->done) {
        SDL_DestroySemaphore(load->done);
    }
    delete load;
}

SDL_Surface *loadImage(const char *filename, long long largestSide) {
    ImageLoad *load = new ImageLoad{filename, largestSide, SDL_CreateSemaphore(0), {}, 0, 0, NULL};
    // Until the header says otherwise, as large as the driver holds.
    SDL_AtomicSet(&load->cpuLimitSeconds, decodeCpuLimitSeconds(largestSide, largestSide));
    const LoadEnd end = runAndWait(load);
    if (end == LoadEnd::QUIT) {
        logLoadStopped(filename);
    } else if (end == LoadEnd::OVER_TIME) {
        SDL_Log("Loading image %s failed with error: decoding took longer than %d s of CPU time",
                filename, SDL_AtomicGet(&load->cpuLimitSeconds));
    } else if (end == LoadEnd::CRASHED) {
        SDL_Log("Loading image %s failed with error: the decoder crashed (signal %d)", filename,
                static_cast<int>(load->crashSignal));
    }
    if (end == LoadEnd::QUIT || end == LoadEnd::OVER_TIME) {
        // Its thread still runs, and may yet write to it: the demo is ending, and it goes
        // with it.
        return NULL;
    }
    stopWatchingCrashes();
    SDL_Surface *surface = load->surface;
    load->surface = NULL;
    destroyImageLoad(load);
    return surface;
}
