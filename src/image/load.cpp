// image/load: the picture's load on a thread of its own, and the wait for it, which a quit, a
// decode past its CPU time or a crashed decoder ends.
#include "image/image.h"

#include <csignal>
#include <string>

#include "image/decode.h"
#include "image/rules.h"
#include "platform/platform.h"

// One load, shared by the thread that runs it and the caller that waits for it.
struct ImageLoad {
    std::string filename;
    long long largestSide;
    SDL_sem *done;                     // posted once `surface` is set
    SDL_atomic_t cpuLimitSeconds;      // lowered to what the declared size allows, once known
    volatile sig_atomic_t crashSignal; // set where the decoder crashed
    SDL_Surface *surface;
};

static SDL_Surface *decodeLoad(ImageLoad *load) {
    return decodeImageFile(load->filename.c_str(), load->largestSide, &load->cpuLimitSeconds);
}

enum class LoadEnd : Uint8 { DONE, QUIT, OVER_TIME, CRASHED };

// Waits for the load's thread while SDL reads the demo's events.
static LoadEnd waitForImageLoad(ImageLoad *load) {
    const double started = processCpuSeconds();
    while (SDL_SemWaitTimeout(load->done, 10) != 0) {
        if (load->crashSignal) {
            return LoadEnd::CRASHED;
        }
        if (quitRequested()) {
            return LoadEnd::QUIT;
        }
        if (processCpuSeconds() - started > SDL_AtomicGet(&load->cpuLimitSeconds)) {
            return LoadEnd::OVER_TIME;
        }
    }
    return LoadEnd::DONE;
}

#ifdef TESSOLUME_FUZZING
// libFuzzer reports a slow or crashing decode with the stack of the thread it runs the target
// on: the fuzz target loads there.
static SDL_Thread *createLoadThread(ImageLoad *) {
    return NULL;
}
#else
// In the signal handler of a crash on the load's thread: the caller sees it within its next
// turn, reports it and ends the demo. No call into SDL, which may be gone by then.
static void reportCrashedLoad(int signal, void *data) {
    static_cast<ImageLoad *>(data)->crashSignal = signal;
}

static int runImageLoad(void *data) {
    ImageLoad *load = static_cast<ImageLoad *>(data);
    watchThisThreadForCrashes(reportCrashedLoad, load);
    load->surface = decodeLoad(load);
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
    SDL_Thread *thread = createLoadThread(load);
    // cppcheck-suppress knownConditionTrueFalse ; always so in the fuzz target's build alone
    if (!thread) {
        load->surface = decodeLoad(load);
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
    ImageLoad *load = new ImageLoad{filename, largestSide, SDL_CreateSemaphore(0), {}, 0, NULL};
    // Until the header says otherwise, as large as the driver holds.
    SDL_AtomicSet(&load->cpuLimitSeconds, decodeCpuLimitSeconds(largestSide, largestSide));
    const LoadEnd end = runAndWait(load);
    if (end == LoadEnd::QUIT) {
        logLoadStopped(filename);
    } else if (end == LoadEnd::OVER_TIME) {
        logImageFailure(filename, "decoding took longer than %d s of CPU time",
                        SDL_AtomicGet(&load->cpuLimitSeconds));
    } else if (end == LoadEnd::CRASHED) {
        logImageFailure(filename, "the decoder crashed (signal %d)",
                        static_cast<int>(load->crashSignal));
    }
    if (end == LoadEnd::QUIT || end == LoadEnd::OVER_TIME) {
        // Its thread still runs, and may yet write to it: the demo is ending, and it goes
        // with it.
        return NULL;
    }
    // The thread has been joined, or is parked for good.
    stopWatchingCrashes();
    SDL_Surface *surface = load->surface;
    load->surface = NULL;
    destroyImageLoad(load);
    return surface;
}
