// platform/inputfile: what every platform's reader of the demo's files shares: the size
// allowed, the buffer and the lines that refuse a file.
#include "platform/inputfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

bool admitInputFile(InputFile *file, const char *filename, long long size, long long largestBytes,
                    const char *largestWhat) {
    // The buffer holds a NUL past the bytes, which a 32-bit size may not count to.
    if (size > largestBytes || static_cast<unsigned long long>(size) >= SIZE_MAX) {
        snprintf(file->error, sizeof file->error, "it is %lld bytes, larger than %s (at most %lld)",
                 size, largestWhat, largestBytes);
        file->failure = InputFileFailure::TOO_LARGE;
        return false;
    }
    // One byte more for the NUL, so that an empty file has a buffer too.
    file->bytes = static_cast<unsigned char *>(malloc(static_cast<size_t>(size) + 1));
    if (!file->bytes) {
        snprintf(file->error, sizeof file->error, "Out of memory for the %lld bytes of %s", size,
                 filename);
        file->failure = InputFileFailure::NO_MEMORY;
        return false;
    }
    file->bytes[size] = 0;
    file->size = static_cast<size_t>(size);
    return true;
}

void destroyInputFile(InputFile *file) {
    free(file->bytes);
    file->bytes = NULL;
    file->size = 0;
}
