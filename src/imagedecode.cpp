// imagedecode: an image file's bytes decoded by SDL_image within a budget of time and memory,
// in a process of its own that can be ended where a decoder runs away.
#include "imagedecode.h"

#include <SDL_image.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "imagefile.h"
#include "imagestream.h"

// A browser's page has no processes: it decodes in its own, bounded only by its heap. So
// does the fuzz target, whose coverage a child's decode would not reach, and the Windows
// build, where there is no fork and no limit a process sets on its own memory.
#if defined(__EMSCRIPTEN__) || defined(TESSOLUME_DECODE_IN_PROCESS) || defined(_WIN32)
#define DECODE_IN_PROCESS 1
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// What a decode may take on top of what the process held before: three times the largest
// image the driver holds, and room to work in. A progressive JPEG keeps every coefficient
// until its last scan, two bytes a sample: a CMYK one of the largest size needs twice the
// image for them, beside the image itself.
static long long decodeMemoryBudget(long long largestSide) {
    return 3 * largestImageBytes(largestSide) + (256LL << 20);
}

// SDL_image's decode of the bytes; NULL, with SDL_image's error set, where it fails.
static SDL_Surface *decodeBytes(const void *data, size_t size, const char *filename) {
    SDL_RWops *stream = openImageStream(data, size);
    if (!stream) {
        return NULL;
    }
    const char *dot = SDL_strrchr(filename, '.');
    return IMG_LoadTyped_RW(stream, 1, dot ? dot + 1 : "");
}

#ifndef _WIN32
// Decoders allocate the image a file declares before they read its data: while one runs,
// the process may take on no more private memory than `budget`, and a lying file fails as
// soon as it asks for more. False where no cap was set: where there is no /proc (a
// browser's page), or a tighter limit is set already.
static bool capDecoderMemory(long long budget, struct rlimit *previous) {
    // What the kernel counts against the limit now: the process's private writable memory.
    long long dataKiB = -1;
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status) && sscanf(line, "VmData: %lld", &dataKiB) != 1) {
        }
        fclose(status);
    }
    if (dataKiB < 0 || getrlimit(RLIMIT_DATA, previous) != 0) {
        return false;
    }
    const long long cap = dataKiB * 1024 + budget;
    // A 32-bit CPU's limit may be too narrow for the cap: there it stays as it is.
    if (static_cast<long long>(static_cast<rlim_t>(cap)) != cap ||
        (previous->rlim_cur != RLIM_INFINITY && previous->rlim_cur <= static_cast<rlim_t>(cap))) {
        return false;
    }
    struct rlimit capped = *previous;
    capped.rlim_cur = static_cast<rlim_t>(cap);
    return setrlimit(RLIMIT_DATA, &capped) == 0;
}
#endif

// The line's reason for SDL_image's error: its "Out of memory" says which budget ran out.
static void logDecodeFailure(const char *filename, const char *error, long long largestSide) {
    if (strcmp(error, "Out of memory") == 0) {
        SDL_Log("Loading image %s failed with error: the decoder ran out of memory (it may take "
                "%lld MiB)",
                filename, decodeMemoryBudget(largestSide) >> 20);
    } else {
        SDL_Log("Loading image %s failed with error: %s", filename, error);
    }
}

#ifdef DECODE_IN_PROCESS

void startImageDecoder() {}

SDL_Surface *decodeImage(const void *data, size_t size, const char *filename,
                         long long largestSide) {
#ifdef _WIN32
    SDL_Surface *surface = decodeBytes(data, size, filename);
#else
    struct rlimit unlimited;
    const bool capped = capDecoderMemory(decodeMemoryBudget(largestSide), &unlimited);
    SDL_Surface *surface = decodeBytes(data, size, filename);
    if (capped) {
        setrlimit(RLIMIT_DATA, &unlimited);
    }
#endif
    if (!surface) {
        logDecodeFailure(filename, IMG_GetError(), largestSide);
    }
    return surface;
}

#else

// A decoder that waits rather than computes (on a lock that another thread of the demo held
// as it forked) uses no CPU time: the wall clock bounds it too, generously enough that a
// busy machine's slowness is never taken for it.
static const int DECODE_STALL_LIMIT_SECONDS = 4 * DECODE_TIME_LIMIT_SECONDS;

// What the decoder hands back at the start of the shared file; the pixels follow it.
struct DecodedHeader {
    Uint32 written; // DECODED_HEADER_WRITTEN once the decoder has written all it hands back
    int decoded;    // 1 where a surface was decoded, 0 where `error` says why not
    int width, height, pitch;
    Uint32 format;
    char error[256];
};

static const Uint32 DECODED_HEADER_WRITTEN = 0x54534c4d;

static bool writeAt(int fd, const void *data, size_t size, off_t offset) {
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, offset);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
        offset += written;
    }
    return true;
}

static bool readAt(int fd, void *data, size_t size, off_t offset) {
    char *bytes = static_cast<char *>(data);
    while (size > 0) {
        const ssize_t got = pread(fd, bytes, size, offset);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        size -= static_cast<size_t>(got);
        offset += got;
    }
    return true;
}

// The child: the decode under its limits, its surface or SDL_image's error written to
// `result`. It logs nothing (the demo's other threads may have held SDL's log lock as it
// forked) and leaves by _exit, never exit, which would run the demo's exit handlers, SDL_Quit
// among them, on the demo's own display connection.
[[noreturn]] static void runDecoder(const void *data, size_t size, const char *filename,
                                    long long budget, int result) {
    const struct rlimit cpu = {DECODE_TIME_LIMIT_SECONDS, DECODE_TIME_LIMIT_SECONDS + 1};
    const struct rlimit noCoreFile = {0, 0};
    struct rlimit unlimited;
    setrlimit(RLIMIT_CPU, &cpu);
    setrlimit(RLIMIT_CORE, &noCoreFile);
    capDecoderMemory(budget, &unlimited);
    DecodedHeader header = {DECODED_HEADER_WRITTEN, 0, 0, 0, 0, 0, ""};
    SDL_Surface *surface = decodeBytes(data, size, filename);
    if (surface) {
        header = {DECODED_HEADER_WRITTEN,  1, surface->w, surface->h, surface->pitch,
                  surface->format->format, ""};
        const size_t bytes = static_cast<size_t>(surface->pitch) * static_cast<size_t>(surface->h);
        const bool written = writeAt(result, surface->pixels, bytes, sizeof header);
        // Freed, so that a leak check at the exit (valgrind's) finds nothing of the decode's.
        SDL_FreeSurface(surface);
        if (!written) {
            _exit(2);
        }
    } else {
        snprintf(header.error, sizeof header.error, "%s", IMG_GetError());
    }
    _exit(writeAt(result, &header, sizeof header, 0) ? 0 : 2);
}

enum class DecoderEnd : Uint8 { ENDED, QUIT, STALLED };

// Waits for the decoder to end while SDL reads the demo's events: a quit asked for meanwhile
// ends the wait at once and stays queued, as does every other event, for the loop. The
// decoder's end of `ending` closes as it ends, however it ends.
static DecoderEnd waitForDecoder(pid_t decoder, int ending, int *status) {
    const Uint64 deadline = SDL_GetTicks64() + 1000ull * DECODE_STALL_LIMIT_SECONDS;
    DecoderEnd end = DecoderEnd::ENDED;
    for (;;) {
        SDL_PumpEvents();
        if (SDL_HasEvent(SDL_QUIT)) {
            end = DecoderEnd::QUIT;
            break;
        }
        struct pollfd hangUp = {ending, POLLIN, 0};
        if (poll(&hangUp, 1, 10) > 0) {
            break;
        }
        if (SDL_GetTicks64() >= deadline) {
            end = DecoderEnd::STALLED;
            break;
        }
    }
    if (end != DecoderEnd::ENDED) {
        kill(decoder, SIGKILL);
    }
    while (waitpid(decoder, status, 0) < 0 && errno == EINTR) {
    }
    return end;
}

// The decoded surface, copied from `result` into one of SDL's own. NULL with SDL's error set.
static SDL_Surface *readDecodedSurface(int result, const DecodedHeader &header) {
    SDL_Surface *surface =
        SDL_CreateRGBSurfaceWithFormat(0, header.width, header.height, 0, header.format);
    if (!surface) {
        return NULL;
    }
    // Both pitches hold a row; the decoder's may be padded otherwise than SDL's.
    const size_t rowBytes = static_cast<size_t>(SDL_min(header.pitch, surface->pitch));
    for (int y = 0; y < header.height; ++y) {
        const off_t offset =
            static_cast<off_t>(sizeof header) + static_cast<off_t>(y) * header.pitch;
        Uint8 *row =
            static_cast<Uint8 *>(surface->pixels) + static_cast<ptrdiff_t>(y) * surface->pitch;
        if (!readAt(result, row, rowBytes, offset)) {
            SDL_FreeSurface(surface);
            SDL_SetError("The decoded image could not be read back");
            return NULL;
        }
    }
    return surface;
}

// The surface, or NULL after logging how the decoder ended. What the decoder wrote whole is
// its answer, however it left afterwards: a tool's checks at its exit (valgrind's leak check
// of the heap it was forked with) may change its status.
static SDL_Surface *takeDecoded(DecoderEnd end, int status, int result, const char *filename,
                                long long largestSide) {
    DecodedHeader header = {};
    const bool answered = end == DecoderEnd::ENDED && readAt(result, &header, sizeof header, 0) &&
                          header.written == DECODED_HEADER_WRITTEN;
    if (end == DecoderEnd::QUIT) {
        SDL_Log("Loading image %s failed with error: decoding was stopped by a request to quit",
                filename);
    } else if (answered && !header.decoded) {
        header.error[sizeof header.error - 1] = '\0';
        logDecodeFailure(filename, header.error, largestSide);
    } else if (answered) {
        if (SDL_Surface *surface = readDecodedSurface(result, header)) {
            return surface;
        }
        SDL_Log("Loading image %s failed with error: %s", filename, SDL_GetError());
    } else if (end == DecoderEnd::STALLED) {
        SDL_Log("Loading image %s failed with error: the decoder did not end within %d s", filename,
                DECODE_STALL_LIMIT_SECONDS);
    } else if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) {
        SDL_Log("Loading image %s failed with error: decoding took longer than %d s", filename,
                DECODE_TIME_LIMIT_SECONDS);
    } else if (WIFSIGNALED(status)) {
        SDL_Log("Loading image %s failed with error: the decoder crashed (signal %d)", filename,
                WTERMSIG(status));
    } else {
        SDL_Log("Loading image %s failed with error: the decoder failed (status %d)", filename,
                WEXITSTATUS(status));
    }
    return NULL;
}

// What a decoder hands back through and is handed: the file in memory it writes its answer
// to, and the pipe whose far end closes as it ends.
struct DecoderProcess {
    pid_t pid;
    int result;
    int ending;
};

// The decoder started early, and what it is handed when the picture is read: the file in
// memory that will hold the bytes, and the pipe that says how many and whose they are.
struct StartedDecoder {
    DecoderProcess process;
    int input;
    int request;
};

// One decode's particulars, as the started decoder reads them.
struct DecodeRequest {
    size_t size;
    long long budget;
    char filename[256];
};

// Set once, before the demo has a second thread, and taken by the first decode.
static StartedDecoder startedDecoder = {{-1, -1, -1}, -1, -1};

static void closeDecoderProcess(const DecoderProcess &process) {
    close(process.result);
    close(process.ending);
}

// A decoder's file for its answer and its pipe, whose far end, for the decoder, is
// `endingWrite`; false, with errno, where there are none.
static bool openDecoderProcess(DecoderProcess *process, int *endingWrite) {
    int ending[2] = {-1, -1};
    process->result = memfd_create("tessolume-decoded-image", MFD_CLOEXEC);
    if (process->result < 0 || pipe2(ending, O_CLOEXEC) != 0) {
        const int error = errno;
        if (process->result >= 0) {
            close(process->result);
        }
        errno = error;
        return false;
    }
    process->ending = ending[0];
    *endingWrite = ending[1];
    return true;
}

// The started decoder's life: it waits for its request (or, where the demo ends first, for
// the pipe to close), reads the bytes and decodes them as a decoder forked at the load would.
[[noreturn]] static void awaitDecodeRequest(int request, int input, int result) {
    DecodeRequest wanted;
    if (read(request, &wanted, sizeof wanted) != static_cast<ssize_t>(sizeof wanted)) {
        _exit(0);
    }
    wanted.filename[sizeof wanted.filename - 1] = '\0';
    void *bytes = malloc(wanted.size + 1);
    if (!bytes || !readAt(input, bytes, wanted.size, 0)) {
        _exit(2);
    }
    runDecoder(bytes, wanted.size, wanted.filename, wanted.budget, result);
}

void startImageDecoder() {
    StartedDecoder started = {{-1, -1, -1}, -1, -1};
    int request[2] = {-1, -1};
    int endingWrite = -1;
    started.input = memfd_create("tessolume-image-file", MFD_CLOEXEC);
    if (started.input < 0 || !openDecoderProcess(&started.process, &endingWrite)) {
        if (started.input >= 0) {
            close(started.input);
        }
        return; // the load forks its own
    }
    if (pipe2(request, O_CLOEXEC) != 0) {
        close(endingWrite);
        closeDecoderProcess(started.process);
        close(started.input);
        return;
    }
    const pid_t decoder = fork();
    if (decoder == 0) {
        close(request[1]);
        close(started.process.ending);
        awaitDecodeRequest(request[0], started.input, started.process.result);
    }
    close(request[0]);
    close(endingWrite);
    if (decoder < 0) {
        close(request[1]);
        closeDecoderProcess(started.process);
        close(started.input);
        return;
    }
    started.process.pid = decoder;
    started.request = request[1];
    startedDecoder = started;
}

// Hands the bytes to the decoder started early; false where there is none to take them.
static bool handToStartedDecoder(const void *data, size_t size, const char *filename,
                                 long long budget, DecoderProcess *process) {
    StartedDecoder started = startedDecoder;
    if (started.process.pid < 0) {
        return false;
    }
    startedDecoder = {{-1, -1, -1}, -1, -1};
    DecodeRequest wanted = {size, budget, ""};
    snprintf(wanted.filename, sizeof wanted.filename, "%s", filename);
    const bool handed =
        writeAt(started.input, data, size, 0) &&
        write(started.request, &wanted, sizeof wanted) == static_cast<ssize_t>(sizeof wanted);
    close(started.request);
    close(started.input);
    if (!handed) {
        // Without a request it ends as it reads the closed pipe.
        while (waitpid(started.process.pid, NULL, 0) < 0 && errno == EINTR) {
        }
        closeDecoderProcess(started.process);
        return false;
    }
    *process = started.process;
    return true;
}

// Forks a decoder for these bytes; false, with errno, where it cannot.
static bool forkDecoder(const void *data, size_t size, const char *filename, long long budget,
                        DecoderProcess *process) {
    int endingWrite = -1;
    if (!openDecoderProcess(process, &endingWrite)) {
        return false;
    }
    const pid_t decoder = fork();
    if (decoder == 0) {
        close(process->ending);
        runDecoder(data, size, filename, budget, process->result);
    }
    close(endingWrite);
    if (decoder < 0) {
        const int error = errno;
        closeDecoderProcess(*process);
        errno = error;
        return false;
    }
    process->pid = decoder;
    return true;
}

SDL_Surface *decodeImage(const void *data, size_t size, const char *filename,
                         long long largestSide) {
    const long long budget = decodeMemoryBudget(largestSide);
    DecoderProcess decoder = {-1, -1, -1};
    if (!handToStartedDecoder(data, size, filename, budget, &decoder) &&
        !forkDecoder(data, size, filename, budget, &decoder)) {
        SDL_Log("Loading image %s failed with error: no decoder: %s", filename, strerror(errno));
        return NULL;
    }
    int status = 0;
    const DecoderEnd end = waitForDecoder(decoder.pid, decoder.ending, &status);
    SDL_Surface *surface = takeDecoded(end, status, decoder.result, filename, largestSide);
    closeDecoderProcess(decoder);
    return surface;
}

#endif
