// image/header: the size an image file declares in its header, read before anything decodes it.
//
// SDL_image tries its readers in a fixed order, each recognising its format by a few bytes,
// and the first that does decodes the file. The same order is followed here, so that the size
// read is the one the decoder that takes the file will allocate.
#include "image/header.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The file's bytes. A byte past the end reads as 0, as it does through the loader's stream.
struct Bytes {
    const unsigned char *data;
    size_t size;
};

enum Header : unsigned char { NOT_THIS_FORMAT, SIZE_UNKNOWN, SIZE_KNOWN };

struct Size {
    long long width, height;
};

} // namespace

static unsigned long byteAt(const Bytes &bytes, size_t at) {
    return at < bytes.size ? bytes.data[at] : 0;
}

static bool startsWith(const Bytes &bytes, const char *text) {
    const size_t length = strlen(text);
    return bytes.size >= length && memcmp(bytes.data, text, length) == 0;
}

static unsigned long bigEndian16(const Bytes &bytes, size_t at) {
    return byteAt(bytes, at) << 8 | byteAt(bytes, at + 1);
}

static unsigned long bigEndian32(const Bytes &bytes, size_t at) {
    return bigEndian16(bytes, at) << 16 | bigEndian16(bytes, at + 2);
}

static unsigned long littleEndian16(const Bytes &bytes, size_t at) {
    return byteAt(bytes, at + 1) << 8 | byteAt(bytes, at);
}

static unsigned long littleEndian24(const Bytes &bytes, size_t at) {
    return byteAt(bytes, at + 2) << 16 | littleEndian16(bytes, at);
}

static unsigned long littleEndian32(const Bytes &bytes, size_t at) {
    return littleEndian16(bytes, at + 2) << 16 | littleEndian16(bytes, at);
}

static long long signed16(unsigned long word) {
    return word >= 0x8000ul ? static_cast<long long>(word) - 0x10000ll
                            : static_cast<long long>(word);
}

static long long signed32(unsigned long word) {
    return word >= 0x80000000ul ? static_cast<long long>(word) - 0x100000000ll
                                : static_cast<long long>(word);
}

static Header known(Size *size, long long width, long long height) {
    *size = {width, height};
    return SIZE_KNOWN;
}

// Windows icons (type 1) and cursors (type 2): a directory of images, of which the decoder
// takes the first with the most colours, a BITMAPINFOHEADER whose height counts the mask too.
static Header iconSize(const Bytes &bytes, unsigned long type, Size *size) {
    const unsigned long count = littleEndian16(bytes, 4);
    if (littleEndian16(bytes, 0) != 0 || littleEndian16(bytes, 2) != type || count == 0) {
        return NOT_THIS_FORMAT;
    }
    unsigned long mostColours = 0, offset = 0;
    for (unsigned long i = 0; i < count; ++i) {
        const size_t entry = 6 + 16 * i;
        const unsigned long colours = byteAt(bytes, entry + 2) ? byteAt(bytes, entry + 2) : 256;
        if (colours > mostColours) {
            mostColours = colours;
            offset = littleEndian32(bytes, entry + 12);
        }
    }
    if (offset > bytes.size || littleEndian32(bytes, offset) != 40) {
        return SIZE_UNKNOWN;
    }
    const long long width = signed32(littleEndian32(bytes, offset + 4));
    const long long height = signed32(littleEndian32(bytes, offset + 8));
    if (width < 0 || width > 0xffffff || height < 0 || height > 0xffffff) {
        return SIZE_UNKNOWN; // refused by the decoder before it allocates anything
    }
    return known(size, width, height >> 1);
}

static Header curSize(const Bytes &bytes, Size *size) {
    return iconSize(bytes, 2, size);
}

static Header icoSize(const Bytes &bytes, Size *size) {
    return iconSize(bytes, 1, size);
}

// BMP: the file header, then an information header whose size tells its kind: OS/2's has
// 16-bit sizes, all later ones 32-bit, the height negative for rows stored top-down.
static Header bmpSize(const Bytes &bytes, Size *size) {
    if (!startsWith(bytes, "BM")) {
        return NOT_THIS_FORMAT;
    }
    if (bytes.size < 26) {
        return SIZE_UNKNOWN;
    }
    long long width, height;
    if (littleEndian32(bytes, 14) == 12) {
        width = static_cast<long long>(littleEndian16(bytes, 18));
        height = static_cast<long long>(littleEndian16(bytes, 20));
    } else {
        width = signed32(littleEndian32(bytes, 18));
        height = signed32(littleEndian32(bytes, 22));
    }
    return known(size, width < 0 ? -width : width, height < 0 ? -height : height);
}

// GIF is always paletted; the loader declines it before decoding.
static Header gifSize(const Bytes &bytes, Size *) {
    return startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a") ? SIZE_UNKNOWN
                                                                      : NOT_THIS_FORMAT;
}

// JPEG: segments up to the first start-of-frame marker, which holds the height and width.
// Where that marker is, or 0 where the scan or the end comes first or the segments break off.
static size_t jpegFrameAt(const Bytes &bytes) {
    size_t at = 2;
    while (at + 4 <= bytes.size) {
        if (bytes.data[at] != 0xff) {
            return 0;
        }
        const unsigned char marker = bytes.data[at + 1];
        if (marker == 0xff) { // fill byte before a marker
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) { // no length follows
            at += 2;
            continue;
        }
        if (marker == 0xd9 || marker == 0xda) { // the image's end, or its scan, before a frame
            return 0;
        }
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 &&
            marker != 0xcc) {
            return at;
        }
        at += 2 + bigEndian16(bytes, at + 2);
    }
    return 0;
}

static Header jpegSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 2 || bytes.data[0] != 0xff || bytes.data[1] != 0xd8) {
        return NOT_THIS_FORMAT;
    }
    const size_t frame = jpegFrameAt(bytes);
    if (frame == 0 || frame + 9 > bytes.size) {
        return SIZE_UNKNOWN;
    }
    return known(size, static_cast<long long>(bigEndian16(bytes, frame + 7)),
                 static_cast<long long>(bigEndian16(bytes, frame + 5)));
}

// IFF's ILBM and PBM: chunks up to the image's body; the bitmap header (the last one before
// the body) holds the width, which the decoder rounds up to a multiple of 16, and the height.
static Header lbmSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 12 || memcmp(bytes.data, "FORM", 4) != 0 ||
        (memcmp(bytes.data + 8, "PBM ", 4) != 0 && memcmp(bytes.data + 8, "ILBM", 4) != 0)) {
        return NOT_THIS_FORMAT;
    }
    unsigned long width = 0, height = 0;
    size_t at = 12;
    while (at + 8 <= bytes.size) {
        const unsigned char *id = bytes.data + at;
        const unsigned long length = bigEndian32(bytes, at + 4);
        at += 8;
        if (memcmp(id, "BODY", 4) == 0) {
            return known(size, static_cast<long long>((width + 15) & ~15ul),
                         static_cast<long long>(height));
        }
        // What the decoder reads of the chunk, and what it counts as read; it then skips the
        // rest, padded to even, and stays put where that would go past the end.
        size_t read = 0;
        unsigned long loaded = 0;
        if (memcmp(id, "BMHD", 4) == 0) {
            if (at + 20 > bytes.size) {
                return SIZE_UNKNOWN;
            }
            width = bigEndian16(bytes, at);
            height = bigEndian16(bytes, at + 2);
            read = loaded = 20;
        } else if (memcmp(id, "CMAP", 4) == 0) {
            if (length > 768 || at + length > bytes.size) {
                return SIZE_UNKNOWN;
            }
            read = loaded = length;
        } else if (memcmp(id, "CAMG", 4) == 0) {
            if (at + 4 > bytes.size) {
                return SIZE_UNKNOWN;
            }
            read = 4;
            loaded = length;
        }
        at += read;
        const unsigned long skip =
            (((length + (length & 1)) & 0xfffffffful) - loaded) & 0xfffffffful;
        if (skip <= bytes.size - at) {
            at += skip;
        }
    }
    return SIZE_UNKNOWN;
}

// PCX: the window's corners, as signed 16-bit numbers, in a 128-byte header.
static Header pcxSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 128 || bytes.data[0] != 10 || bytes.data[1] != 5 || bytes.data[2] > 1) {
        return NOT_THIS_FORMAT;
    }
    const long long width =
        signed16(littleEndian16(bytes, 8)) - signed16(littleEndian16(bytes, 4)) + 1;
    const long long height =
        signed16(littleEndian16(bytes, 10)) - signed16(littleEndian16(bytes, 6)) + 1;
    return known(size, width, height);
}

// PNG: the signature, then the IHDR chunk with the width and height.
static Header pngSize(const Bytes &bytes, Size *size) {
    if (!startsWith(bytes, "\x89PNG")) {
        return NOT_THIS_FORMAT;
    }
    if (bytes.size < 24 || memcmp(bytes.data, "\x89PNG\r\n\x1a\n", 8) != 0 ||
        memcmp(bytes.data + 12, "IHDR", 4) != 0) {
        return SIZE_UNKNOWN;
    }
    return known(size, static_cast<long long>(bigEndian32(bytes, 16)),
                 static_cast<long long>(bigEndian32(bytes, 20)));
}

static bool isSpace(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

static bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// A decimal number in a PNM header after white space and comments, as the decoder reads it,
// or -1 where it finds none. `at` moves past the character that ends it.
static long long pnmNumber(const Bytes &bytes, size_t *at) {
    unsigned char c;
    do {
        if (*at >= bytes.size) {
            return -1;
        }
        c = bytes.data[(*at)++];
        if (c == '#') { // a comment runs to the end of its line
            do {
                if (*at >= bytes.size) {
                    return -1;
                }
                c = bytes.data[(*at)++];
            } while (c != '\r' && c != '\n');
        }
    } while (isSpace(c));
    if (!isDigit(c)) {
        return -1;
    }
    long long number = 0;
    do {
        if (number >= 0x7fffffff / 10) {
            return -1;
        }
        number = number * 10 + (c - '0');
        if (*at >= bytes.size) {
            return -1;
        }
        c = bytes.data[(*at)++];
    } while (isDigit(c));
    return number;
}

// PBM, PGM and PPM, in text or binary: "P1" to "P6", then the width and the height.
static Header pnmSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 2 || bytes.data[0] != 'P' || bytes.data[1] < '1' || bytes.data[1] > '6') {
        return NOT_THIS_FORMAT;
    }
    size_t at = 2;
    const long long width = pnmNumber(bytes, &at);
    const long long height = width > 0 ? pnmNumber(bytes, &at) : -1;
    return width > 0 && height > 0 ? known(size, width, height) : SIZE_UNKNOWN;
}

// A number in an SVG file as the decoder reads it, with no space before it: a sign, digits,
// a fraction and an exponent (not the "e" of a unit). `at` moves past it.
static double svgNumber(const char **at) {
    const char *start = *at, *end = *at;
    auto digits = [&end] {
        while (isDigit(static_cast<unsigned char>(*end))) {
            ++end;
        }
    };
    if (*end == '+' || *end == '-') {
        ++end;
    }
    digits();
    if (*end == '.') {
        ++end;
        digits();
    }
    if ((*end == 'e' || *end == 'E') && end[1] != 'm' && end[1] != 'x') {
        ++end;
        if (*end == '+' || *end == '-') {
            ++end;
        }
        digits();
    }
    *at = end;
    return atof(std::string(start, end).c_str());
}

// A length in pixels at 96 dots an inch, as the decoder reads it; false for units relative
// to a font. A percentage of the <svg> element's own size is of nothing: 0.
static bool svgLength(const char *text, double *pixels) {
    struct Unit {
        const char *name;
        double pixels;
    };
    static const Unit UNITS[] = {{"px", 1.0},         {"pt", 96.0 / 72.0}, {"pc", 96.0 / 6.0},
                                 {"mm", 96.0 / 25.4}, {"cm", 96.0 / 2.54}, {"in", 96.0},
                                 {"%", 0.0}};
    const char *unit = text;
    const double value = svgNumber(&unit);
    if (unit[0] == 'e' && (unit[1] == 'm' || unit[1] == 'x')) {
        return false;
    }
    *pixels = value;
    for (const Unit &named : UNITS) {
        if (strncmp(unit, named.name, strlen(named.name)) == 0) {
            *pixels = value * named.pixels;
        }
    }
    return true;
}

// A viewBox's width and height, its numbers separated by white space, commas or percent
// signs. False where it ends early: the decoder then reads no more of the element.
static bool svgViewBox(const char *text, double *width, double *height) {
    const char *at = text;
    double numbers[4] = {0.0, 0.0, 0.0, 0.0};
    for (int i = 0; i < 4; ++i) {
        numbers[i] = svgNumber(&at);
        if (i == 2) {
            *width = numbers[2];
        }
        if (i == 3) {
            *height = numbers[3];
            break;
        }
        while (*at && (isSpace(static_cast<unsigned char>(*at)) || *at == '%' || *at == ',')) {
            ++at;
        }
        if (!*at) {
            return false;
        }
    }
    return true;
}

// A tag's attributes after its name, as the decoder's XML reader finds them: a name up to
// white space or "=", its value between the next pair of quotes. A "/" where a name would
// start makes the tag its own end.
struct SvgTag {
    std::vector<std::pair<std::string, std::string>> attributes;
    bool endsItself;
};

static SvgTag svgTag(const std::string &text) {
    SvgTag tag = {{}, false};
    size_t at = 0;
    for (;;) {
        while (at < text.size() && isSpace(static_cast<unsigned char>(text[at]))) {
            ++at;
        }
        if (at >= text.size()) {
            break;
        }
        if (text[at] == '/') {
            tag.endsItself = true;
            break;
        }
        const size_t nameStart = at;
        while (at < text.size() && !isSpace(static_cast<unsigned char>(text[at])) &&
               text[at] != '=') {
            ++at;
        }
        const std::string name = text.substr(nameStart, at - nameStart);
        const size_t quote = text.find_first_of("\"'", at);
        if (quote == std::string::npos) {
            break;
        }
        const size_t end = text.find(text[quote], quote + 1);
        tag.attributes.emplace_back(
            name, text.substr(quote + 1, end == std::string::npos ? end : end - quote - 1));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return tag;
}

// SVG: the size of every <svg> element outside <defs>, the last one deciding: its width and
// height, or where one is missing or 0 its viewBox's. Unknown where both are missing (the
// decoder then measures the drawing) or a length is relative to a font.
static Header svgSize(const Bytes &bytes, Size *size) {
    const size_t magicLength = bytes.size < 4095 ? bytes.size : 4095;
    const std::string magic(reinterpret_cast<const char *>(bytes.data), magicLength);
    if (strstr(magic.c_str(), "<svg") == nullptr) {
        return NOT_THIS_FORMAT;
    }
    // The decoder reads the file as one string, which a NUL byte ends.
    const std::string text(reinterpret_cast<const char *>(bytes.data),
                           strnlen(reinterpret_cast<const char *>(bytes.data), bytes.size));
    double width = 0.0, height = 0.0, viewWidth = 0.0, viewHeight = 0.0;
    bool inDefinitions = false, unknown = false, seen = false;
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        const size_t end = text.find('>', at + 1);
        const std::string tag = text.substr(at + 1, end == std::string::npos ? end : end - at - 1);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t start = 0;
        while (start < tag.size() && isSpace(static_cast<unsigned char>(tag[start]))) {
            ++start;
        }
        const bool closing = start < tag.size() && tag[start] == '/';
        start += closing ? 1 : 0;
        if (start >= tag.size() || tag[start] == '?' || tag[start] == '!') {
            continue;
        }
        size_t nameEnd = start;
        while (nameEnd < tag.size() && !isSpace(static_cast<unsigned char>(tag[nameEnd]))) {
            ++nameEnd;
        }
        const std::string name = tag.substr(start, nameEnd - start);
        const SvgTag parsed = svgTag(tag.substr(nameEnd));
        if (name == "defs") {
            inDefinitions = !closing && !parsed.endsItself;
            continue;
        }
        if (closing || inDefinitions || name != "svg") {
            continue;
        }
        seen = true;
        for (const auto &attribute : parsed.attributes) {
            if (attribute.first == "width") {
                unknown = !svgLength(attribute.second.c_str(), &width) || unknown;
            } else if (attribute.first == "height") {
                unknown = !svgLength(attribute.second.c_str(), &height) || unknown;
            } else if (attribute.first == "viewBox" &&
                       !svgViewBox(attribute.second.c_str(), &viewWidth, &viewHeight)) {
                break;
            }
        }
    }
    width = width != 0.0 ? width : viewWidth;
    height = height != 0.0 ? height : viewHeight;
    if (!seen || unknown || width <= 0.0 || height <= 0.0) {
        return SIZE_UNKNOWN;
    }
    // Pixels are whole: the decoder rounds each side up.
    const double largest = 1e15;
    return known(size, static_cast<long long>(std::ceil(width < largest ? width : largest)),
                 static_cast<long long>(std::ceil(height < largest ? height : largest)));
}

// TIFF (not BigTIFF): the first directory's image width and length, each a short or a long.
static Header tiffSize(const Bytes &bytes, Size *size) {
    const bool little = startsWith(bytes, "II\x2a");
    if (!(little && bytes.size >= 4 && bytes.data[3] == 0) &&
        !(bytes.size >= 4 && memcmp(bytes.data, "MM\0\x2a", 4) == 0)) {
        return NOT_THIS_FORMAT;
    }
    auto word16 = [&](size_t at) {
        return little ? littleEndian16(bytes, at) : bigEndian16(bytes, at);
    };
    auto word32 = [&](size_t at) {
        return little ? littleEndian32(bytes, at) : bigEndian32(bytes, at);
    };
    const unsigned long directory = word32(4);
    if (directory > bytes.size || bytes.size - directory < 2) {
        return SIZE_UNKNOWN;
    }
    const unsigned long count = word16(directory);
    if ((bytes.size - directory - 2) / 12 < count) {
        return SIZE_UNKNOWN;
    }
    long long width = -1, height = -1;
    for (unsigned long i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * i;
        const unsigned long tag = word16(entry), type = word16(entry + 2);
        const long long value = type == 3   ? static_cast<long long>(word16(entry + 8))
                                : type == 4 ? static_cast<long long>(word32(entry + 8))
                                            : -1;
        if (tag == 256 && width < 0) {
            width = value;
        } else if (tag == 257 && height < 0) {
            height = value;
        }
    }
    return width >= 0 && height >= 0 ? known(size, width, height) : SIZE_UNKNOWN;
}

// GIMP's own format and XPM: the loader declines them before decoding.
static Header xcfSize(const Bytes &bytes, Size *) {
    return bytes.size >= 14 && startsWith(bytes, "gimp xcf ") ? SIZE_UNKNOWN : NOT_THIS_FORMAT;
}

static Header xpmSize(const Bytes &bytes, Size *) {
    return startsWith(bytes, "/* XPM */") ? SIZE_UNKNOWN : NOT_THIS_FORMAT;
}

// One line of an XV thumbnail's header, carriage returns dropped, or false where no line
// ends within 1024 characters.
static bool xvLine(const Bytes &bytes, size_t *at, std::string *line) {
    line->clear();
    while (*at < bytes.size) {
        const char c = static_cast<char>(bytes.data[(*at)++]);
        if (c == '\n') {
            return true;
        }
        if (c != '\r') {
            if (line->size() == 1024) {
                return false;
            }
            *line += c;
        }
    }
    return false;
}

// XV thumbnails: "P7 332", comment lines up to "#END_OF_COMMENTS", then "width height".
static Header xvSize(const Bytes &bytes, Size *size) {
    size_t at = 0;
    std::string line;
    if (!xvLine(bytes, &at, &line) || line.compare(0, 6, "P7 332") != 0) {
        return NOT_THIS_FORMAT;
    }
    while (xvLine(bytes, &at, &line)) {
        if (line.compare(0, 9, "#BUILTIN:") == 0) {
            return NOT_THIS_FORMAT;
        }
        if (line.compare(0, 16, "#END_OF_COMMENTS") == 0) {
            if (!xvLine(bytes, &at, &line)) {
                return NOT_THIS_FORMAT;
            }
            long long width = 0, height = 0;
            char *end = nullptr;
            const char *text = line.c_str();
            width = strtoll(text, &end, 10);
            if (end != text) {
                const char *second = end;
                height = strtoll(second, &end, 10);
                if (end == second) {
                    height = 0;
                }
            } else {
                width = 0;
            }
            if (width < 0 || height < 0) {
                return NOT_THIS_FORMAT;
            }
            // Beyond an int the decoder's reading of it is not defined.
            return width > 0x7fffffff || height > 0x7fffffff ? SIZE_UNKNOWN
                                                             : known(size, width, height);
        }
    }
    return NOT_THIS_FORMAT;
}

// WebP: a RIFF file whose first chunk is lossy (VP8), lossless (VP8L) or extended (VP8X,
// with the canvas's size).
static Header webpSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 20 || memcmp(bytes.data, "RIFF", 4) != 0 ||
        memcmp(bytes.data + 8, "WEBPVP8", 7) != 0 ||
        (bytes.data[15] != ' ' && bytes.data[15] != 'L' && bytes.data[15] != 'X')) {
        return NOT_THIS_FORMAT;
    }
    if (bytes.data[15] == ' ') {
        if (bytes.size < 30) {
            return SIZE_UNKNOWN;
        }
        return known(size, static_cast<long long>(littleEndian16(bytes, 26) & 0x3fff),
                     static_cast<long long>(littleEndian16(bytes, 28) & 0x3fff));
    }
    if (bytes.data[15] == 'L') {
        if (bytes.size < 25 || bytes.data[20] != 0x2f) {
            return SIZE_UNKNOWN;
        }
        const unsigned long bits = littleEndian32(bytes, 21);
        return known(size, static_cast<long long>(bits & 0x3fff) + 1,
                     static_cast<long long>((bits >> 14) & 0x3fff) + 1);
    }
    if (bytes.size < 30) {
        return SIZE_UNKNOWN;
    }
    return known(size, static_cast<long long>(littleEndian24(bytes, 24)) + 1,
                 static_cast<long long>(littleEndian24(bytes, 27)) + 1);
}

// QOI: "qoif", then the width and height.
static Header qoiSize(const Bytes &bytes, Size *size) {
    if (!startsWith(bytes, "qoif")) {
        return NOT_THIS_FORMAT;
    }
    if (bytes.size < 12) {
        return SIZE_UNKNOWN;
    }
    return known(size, static_cast<long long>(bigEndian32(bytes, 4)),
                 static_cast<long long>(bigEndian32(bytes, 8)));
}

// TGA, which has no signature: taken only when the file's type says so.
static Header tgaSize(const Bytes &bytes, Size *size) {
    if (bytes.size < 18) {
        return SIZE_UNKNOWN;
    }
    return known(size, static_cast<long long>(littleEndian16(bytes, 12)),
                 static_cast<long long>(littleEndian16(bytes, 14)));
}

// SDL_image compares types without regard to case.
static bool isTgaType(const char *type) {
    return (type[0] == 't' || type[0] == 'T') && (type[1] == 'g' || type[1] == 'G') &&
           (type[2] == 'a' || type[2] == 'A') && type[3] == '\0';
}

ImageHeader readImageHeader(const unsigned char *data, size_t size, const char *type) {
    const Bytes bytes = {data, size};
    Size declared = {0, 0};
    Header header = NOT_THIS_FORMAT;
    ImageFormat format = ImageFormat::NONE;
    if (type && isTgaType(type)) {
        header = tgaSize(bytes, &declared);
        format = ImageFormat::TGA;
    } else {
        // SDL_image's order of trying them.
        struct FormatReader {
            ImageFormat format;
            Header (*read)(const Bytes &, Size *);
        };
        static const FormatReader READERS[] = {
            {ImageFormat::CUR, curSize},   {ImageFormat::ICO, icoSize},
            {ImageFormat::BMP, bmpSize},   {ImageFormat::GIF, gifSize},
            {ImageFormat::JPEG, jpegSize}, {ImageFormat::LBM, lbmSize},
            {ImageFormat::PCX, pcxSize},   {ImageFormat::PNG, pngSize},
            {ImageFormat::PNM, pnmSize},   {ImageFormat::SVG, svgSize},
            {ImageFormat::TIFF, tiffSize}, {ImageFormat::XCF, xcfSize},
            {ImageFormat::XPM, xpmSize},   {ImageFormat::XV, xvSize},
            {ImageFormat::WEBP, webpSize}, {ImageFormat::QOI, qoiSize}};
        for (const FormatReader &reader : READERS) {
            header = reader.read(bytes, &declared);
            if (header != NOT_THIS_FORMAT) {
                format = reader.format;
                break;
            }
        }
    }
    const bool sizeKnown = header == SIZE_KNOWN;
    return {format, sizeKnown, sizeKnown ? declared.width : 0, sizeKnown ? declared.height : 0};
}

bool declaredImageSize(const unsigned char *data, size_t size, const char *type, long long *width,
                       long long *height) {
    const ImageHeader header = readImageHeader(data, size, type);
    if (!header.sizeKnown) {
        return false;
    }
    *width = header.width;
    *height = header.height;
    return true;
}

// A PNG's pixels as stb_image decodes them for SDL_image: grey and paletted ones as 8-bit
// indices, unless transparency makes them RGBA (a grey PNG with any, a paletted one with more
// than one fully transparent entry or any partly transparent one: one fully transparent
// entry is a colour key).
static int pngBytesPerPixel(const Bytes &bytes) {
    enum : unsigned char { GREY = 0, RGB = 2, PALETTE = 3, GREY_ALPHA = 4, RGBA = 6 };
    const unsigned long colourType = byteAt(bytes, 25);
    if (colourType == RGB || colourType == GREY_ALPHA || colourType == RGBA) {
        return colourType == RGB ? 3 : 4;
    }
    // The chunks after IHDR up to the image data: tRNS, where there is one, comes before.
    for (size_t at = 8; at + 8 <= bytes.size;) {
        const unsigned long length = bigEndian32(bytes, at);
        const unsigned char *name = bytes.data + at + 4;
        if (memcmp(name, "IDAT", 4) == 0 || length > bytes.size - at - 8) {
            break;
        }
        if (memcmp(name, "tRNS", 4) == 0) {
            if (colourType == GREY) {
                return 4;
            }
            int transparent = 0;
            for (size_t entry = 0; entry < length; ++entry) {
                const unsigned long alpha = byteAt(bytes, at + 8 + entry);
                if (alpha == 0) {
                    ++transparent;
                }
                if ((alpha != 0 && alpha != 255) || transparent > 1) {
                    return 4;
                }
            }
            return 1;
        }
        at += 12 + length;
    }
    return 1;
}

// A JPEG's as stb_image decodes them: one component is grey, in 8-bit indices; three (YCbCr
// or RGB) or four (CMYK) become RGB.
static int jpegBytesPerPixel(const Bytes &bytes) {
    const size_t frame = jpegFrameAt(bytes);
    return frame != 0 && byteAt(bytes, frame + 9) == 1 ? 1 : 3;
}

int decodedBytesPerPixel(const unsigned char *data, size_t size, ImageFormat format) {
    const Bytes bytes = {data, size};
    switch (format) {
    case ImageFormat::PNG:
        return pngBytesPerPixel(bytes);
    case ImageFormat::JPEG:
        return jpegBytesPerPixel(bytes);
    default:
        return 4;
    }
}
