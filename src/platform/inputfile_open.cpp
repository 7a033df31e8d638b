// platform/inputfile_open: the reader of the desktop's files, by their names in the working
// folder, looked at through what was opened.
#include "platform/inputfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// What a file that is not a regular one is, for the line that refuses it.
static const char *kindOfFile(unsigned mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a pipe (FIFO)";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
#ifndef _WIN32 // Windows names no sockets in its file system, and has no S_ISSOCK
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
#endif
    return "something other than a file";
}

#ifdef _WIN32
// mingw's struct stat holds a 32-bit size, which a file of 2 GiB or more wraps.
typedef struct _stat64 FileStatus;
static int statusOfOpenFile(int fd, FileStatus *status) {
    return _fstat64(fd, status);
}
static int statusOfName(const char *filename, FileStatus *status) {
    return _stat64(filename, status);
}
#else
typedef struct stat FileStatus;
static int statusOfOpenFile(int fd, FileStatus *status) {
    return fstat(fd, status);
}
static int statusOfName(const char *filename, FileStatus *status) {
    return stat(filename, status);
}
#endif

// Reads up to `size` bytes; the count read, which is less where the file has shrunk, or -1.
static long long readUpTo(int fd, unsigned char *buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    return static_cast<long long>(done);
}

// Sets the file's failure, its line written; false, for the caller to return.
static bool refuse(InputFile *file, InputFileFailure failure) {
    file->failure = failure;
    return false;
}

static bool readOpenFile(int fd, const char *filename, long long largestBytes,
                         const char *largestWhat, InputFile *file) {
    // The open file's, not the name's: what is read is what was looked at, even if the name
    // moves meanwhile.
    FileStatus status;
    if (statusOfOpenFile(fd, &status) != 0) {
        snprintf(file->error, sizeof file->error, "Couldn't examine %s: %s", filename,
                 strerror(errno));
        return refuse(file, InputFileFailure::READ);
    }
    if (!S_ISREG(status.st_mode)) {
        snprintf(file->error, sizeof file->error, "it is %s, not a file",
                 kindOfFile(status.st_mode));
        return refuse(file, InputFileFailure::NOT_A_FILE);
    }
    const long long size = status.st_size;
    if (!admitInputFile(file, filename, size, largestBytes, largestWhat)) {
        return false;
    }
    unsigned char *bytes = file->bytes;
    const long long got = readUpTo(fd, bytes, static_cast<size_t>(size));
    if (got < 0) {
        snprintf(file->error, sizeof file->error, "Couldn't read %s: %s", filename,
                 strerror(errno));
        destroyInputFile(file);
        return refuse(file, InputFileFailure::READ);
    }
    bytes[got] = 0;
    file->size = static_cast<size_t>(got);
    return true;
}

#ifdef _WIN32
// Windows opens files as text unless told otherwise, and has no FIFO whose open would wait.
static const int OPEN_FLAGS = O_RDONLY | O_BINARY;
#else
// Without O_NONBLOCK, opening a FIFO would wait for a writer.
static const int OPEN_FLAGS = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
#endif

InputFile readInputFile(const char *filename, long long largestBytes, const char *largestWhat) {
    InputFile file = {NULL, 0, InputFileFailure::NONE, ""};
    const int fd = open(filename, OPEN_FLAGS);
    if (fd >= 0) {
        readOpenFile(fd, filename, largestBytes, largestWhat, &file);
        close(fd);
        return file;
    }
    // A socket cannot be opened at all: its open fails with a reason that names none.
    const int openError = errno;
    file.failure = InputFileFailure::OPEN;
    FileStatus status;
    if (statusOfName(filename, &status) == 0 && !S_ISREG(status.st_mode)) {
        snprintf(file.error, sizeof file.error, "it is %s, not a file", kindOfFile(status.st_mode));
    } else {
        snprintf(file.error, sizeof file.error, "Couldn't open %s: %s", filename,
                 strerror(openError));
    }
    return file;
}
