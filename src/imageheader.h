// imageheader: the size an image file declares in its header, read before anything decodes it.
#pragma once

#include <cstddef>

// The width and height declared by a PNG, BMP or JPEG file's header, as the file states them
// (which may be far more than its data holds). False for other formats, and for a header
// cut short.
bool declaredImageSize(const unsigned char *data, size_t size, long long *width, long long *height);
