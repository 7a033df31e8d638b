// image/stream: an image file's bytes, already read, as the stream SDL_image decodes from.
#pragma once

#include <SDL.h>

// A read-only stream over the bytes, which stay the caller's; closing it frees only the
// stream. NULL, with SDL's error set, where it cannot be made.
SDL_RWops *openImageStream(const void *data, size_t size);
