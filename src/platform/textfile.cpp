// platform/textfile: measuring and reading a whole text stream, with every step's failure seen.
#include "platform/textfile.h"

#include <climits>

long fileLength(FILE *stream) {
    const long position = ftell(stream);
    if (position < 0) {
        return -1;
    }
    if (fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const long length = ftell(stream);
    if (fseek(stream, position, SEEK_SET) != 0) {
        return -1;
    }
    return length;
}

bool isBufferableLength(long length) {
    // size_t is at least as wide as long here, so length + 1 fits it whenever it fits long.
    return length >= 0 && length < LONG_MAX;
}

bool readStream(FILE *stream, char *buffer, long length) {
    fread(buffer, 1, static_cast<size_t>(length), stream);
    return ferror(stream) == 0;
}
