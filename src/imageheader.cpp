// imageheader: the size an image file declares in its header, read before anything decodes it.
#include "imageheader.h"

#include <cstring>

static unsigned long bigEndian16(const unsigned char *bytes) {
    return static_cast<unsigned long>(bytes[0]) << 8 | bytes[1];
}

static unsigned long bigEndian32(const unsigned char *bytes) {
    return bigEndian16(bytes) << 16 | bigEndian16(bytes + 2);
}

static unsigned long littleEndian16(const unsigned char *bytes) {
    return static_cast<unsigned long>(bytes[1]) << 8 | bytes[0];
}

static long long littleEndian32Signed(const unsigned char *bytes) {
    const unsigned long word = littleEndian16(bytes + 2) << 16 | littleEndian16(bytes);
    return word >= 0x80000000ul ? static_cast<long long>(word) - 0x100000000ll
                                : static_cast<long long>(word);
}

// PNG: the signature, then the IHDR chunk with the width and height.
static bool pngSize(const unsigned char *data, size_t size, long long *width, long long *height) {
    static const unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (size < 24 || memcmp(data, SIGNATURE, sizeof SIGNATURE) != 0 ||
        memcmp(data + 12, "IHDR", 4) != 0) {
        return false;
    }
    *width = static_cast<long long>(bigEndian32(data + 16));
    *height = static_cast<long long>(bigEndian32(data + 20));
    return true;
}

// BMP: the file header, then an information header whose size tells its kind: OS/2's has
// 16-bit sizes, all later ones 32-bit, the height negative for rows stored top-down.
static bool bmpSize(const unsigned char *data, size_t size, long long *width, long long *height) {
    if (size < 26 || data[0] != 'B' || data[1] != 'M') {
        return false;
    }
    if (littleEndian32Signed(data + 14) == 12) {
        *width = static_cast<long long>(littleEndian16(data + 18));
        *height = static_cast<long long>(littleEndian16(data + 20));
    } else {
        *width = littleEndian32Signed(data + 18);
        *height = littleEndian32Signed(data + 22);
    }
    *width = *width < 0 ? -*width : *width;
    *height = *height < 0 ? -*height : *height;
    return true;
}

// JPEG: segments up to the first start-of-frame marker, which holds the height and width.
static bool jpegSize(const unsigned char *data, size_t size, long long *width, long long *height) {
    if (size < 4 || data[0] != 0xff || data[1] != 0xd8) {
        return false;
    }
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xff) {
            return false;
        }
        const unsigned char marker = data[at + 1];
        if (marker == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) { // the image's end, or its scan, before a frame
            return false;
        }
        const size_t length = bigEndian16(data + at + 2);
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame) {
            if (at + 9 > size) {
                return false;
            }
            *height = static_cast<long long>(bigEndian16(data + at + 5));
            *width = static_cast<long long>(bigEndian16(data + at + 7));
            return true;
        }
        at += 2 + length;
    }
    return false;
}

bool declaredImageSize(const unsigned char *data, size_t size, long long *width,
                       long long *height) {
    return pngSize(data, size, width, height) || bmpSize(data, size, width, height) ||
           jpegSize(data, size, width, height);
}
