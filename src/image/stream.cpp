// image/stream: an image file's bytes, already read, as the stream SDL_image decodes from.
#include "image/stream.h"

#include <cstring>

// An image file read whole, and where the decoder's stream over it has got to.
struct ImageBytes {
    const Uint8 *data;
    Sint64 size;
    Sint64 position;
};

static ImageBytes *imageBytesOf(SDL_RWops *stream) {
    return static_cast<ImageBytes *>(stream->hidden.unknown.data1);
}

static Sint64 imageStreamSize(SDL_RWops *stream) {
    return imageBytesOf(stream)->size;
}

static Sint64 imageStreamSeek(SDL_RWops *stream, Sint64 offset, int whence) {
    ImageBytes *bytes = imageBytesOf(stream);
    const Sint64 base = whence == RW_SEEK_SET   ? 0
                        : whence == RW_SEEK_CUR ? bytes->position
                                                : bytes->size;
    if (offset < -base || offset > bytes->size - base) {
        return SDL_SetError("Seek outside the image file");
    }
    return bytes->position = base + offset;
}

// A read past the end fills the rest of the caller's buffer with zeros. SDL_image 2.6's PNG
// reader does not look at what a read returns: at the end of a cut-short file libpng would
// parse, for ever, whatever its buffer last held; zeros end in a clean error at once.
static size_t imageStreamRead(SDL_RWops *stream, void *buffer, size_t size, size_t count) {
    ImageBytes *bytes = imageBytesOf(stream);
    if (size == 0 || count > SIZE_MAX / size) {
        return 0;
    }
    const size_t wanted = size * count;
    const size_t left = static_cast<size_t>(bytes->size - bytes->position);
    const size_t given = wanted < left ? wanted : left;
    memcpy(buffer, bytes->data + bytes->position, given);
    memset(static_cast<Uint8 *>(buffer) + given, 0, wanted - given);
    bytes->position += static_cast<Sint64>(given);
    return given / size;
}

static size_t imageStreamWrite(SDL_RWops *, const void *, size_t, size_t) {
    SDL_SetError("The image file is read-only");
    return 0;
}

static int imageStreamClose(SDL_RWops *stream) {
    delete imageBytesOf(stream);
    SDL_FreeRW(stream);
    return 0;
}

SDL_RWops *openImageStream(const void *data, size_t size) {
    SDL_RWops *stream = SDL_AllocRW();
    if (!stream) {
        return NULL;
    }
    stream->size = imageStreamSize;
    stream->seek = imageStreamSeek;
    stream->read = imageStreamRead;
    stream->write = imageStreamWrite;
    stream->close = imageStreamClose;
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 =
        new ImageBytes{static_cast<const Uint8 *>(data), static_cast<Sint64>(size), 0};
    return stream;
}
