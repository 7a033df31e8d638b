// pure_test: the channel-mask rule, what the input file reader takes and
// the sizes image headers declare, on whichever CPU runs them.
// Built for the host and, cross-compiled, for PowerPC, s390x and arm64 under qemu.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "gl/channelmask.h"
#include "image/header.h"
#include "image/rules.h"
#include "platform/inputfile.h"

namespace {

bool hostIsBigEndian() {
    const uint32_t one = 1;
    unsigned char firstByte = 0;
    memcpy(&firstByte, &one, 1);
    return firstByte == 0;
}

// The run says which byte order it is meant to prove, so a wrong CPU cannot pass quietly.
TEST(Host, RunsOnTheByteOrderItIsMeantToProve) {
    const char *expected = getenv("TESSOLUME_EXPECT_BYTE_ORDER");
    ASSERT_NE(expected, nullptr) << "set TESSOLUME_EXPECT_BYTE_ORDER to big or little";
    EXPECT_EQ(std::string(hostIsBigEndian() ? "big" : "little"), expected);
    EXPECT_EQ(hostIsBigEndian(), __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__)
        << "the compiler's byte order, which the program goes by, differs from the CPU's";
}

struct MaskCase {
    uint32_t mask;
    int bytesPerPixel;
    bool bigEndian;
    GLint expected; // 0: refused
};

const MaskCase MASK_CASES[] = {
    // Little-endian: the mask's low byte comes first in memory, whatever the pixel size.
    {0x000000FF, 4, false, GL_RED},
    {0x0000FF00, 4, false, GL_GREEN},
    {0x00FF0000, 4, false, GL_BLUE},
    {0xFF000000, 4, false, GL_ALPHA},
    {0x000000FF, 3, false, GL_RED},
    {0x0000FF00, 3, false, GL_GREEN},
    {0x00FF0000, 3, false, GL_BLUE},
    // Big-endian, 4-byte pixels: the high byte comes first.
    {0xFF000000, 4, true, GL_RED},
    {0x00FF0000, 4, true, GL_GREEN},
    {0x0000FF00, 4, true, GL_BLUE},
    {0x000000FF, 4, true, GL_ALPHA},
    // Big-endian, 3-byte pixels: counted within the three bytes, so RGB stays RGB.
    {0x00FF0000, 3, true, GL_RED},
    {0x0000FF00, 3, true, GL_GREEN},
    {0x000000FF, 3, true, GL_BLUE},
    {0xFF000000, 3, true, 0},
    // Masks that name no single whole byte.
    {0x00000000, 4, false, 0},
    {0x00000000, 3, true, 0},
    {0x0000FFFF, 4, false, 0},
    {0x000003FF, 4, true, 0},
    {0x3FF00000, 4, false, 0},
    {0x0000000F, 4, false, 0},
    {0x000001FE, 4, false, 0},
    {0xFFFFFFFF, 4, true, 0},
};

TEST(ChannelMask, MapsEachByteToItsComponentForBothByteOrders) {
    for (const MaskCase &c : MASK_CASES) {
        EXPECT_EQ(swizzleForChannelMask(c.mask, c.bytesPerPixel, c.bigEndian), c.expected)
            << std::hex << "mask 0x" << c.mask << ", " << c.bytesPerPixel << " bytes, "
            << (c.bigEndian ? "big" : "little") << "-endian";
    }
}

// Ties the rule to this CPU's memory: the byte a mask selects in a native pixel word is
// the byte glTexImage2D reads as that component.
TEST(ChannelMask, FollowsThisHostsMemoryLayoutForFourBytePixels) {
    const GLint componentAtByte[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t mask = 0xFFu << shift;
        unsigned char bytes[4];
        memcpy(bytes, &mask, 4);
        const int position =
            static_cast<int>(std::find(bytes, bytes + 4, static_cast<unsigned char>(0xFF)) - bytes);
        EXPECT_EQ(swizzleForChannelMask(mask, 4, hostIsBigEndian()), componentAtByte[position])
            << std::hex << "mask 0x" << mask;
    }
}

class ScratchFolder : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessolume-inputfile.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        system(("rm -rf '" + dir + "'").c_str());
    }
    std::string write(const char *name, const std::string &contents) {
        const std::string path = dir + "/" + name;
        FILE *out = fopen(path.c_str(), "wb");
        fwrite(contents.data(), 1, contents.size(), out);
        fclose(out);
        return path;
    }
    std::string dir;
};

// A shader's source is read as a C string: the reader ends every file with a NUL.
TEST_F(ScratchFolder, EmptyFileReadsAsTheEmptyString) {
    const std::string path = write("empty.vert", "");
    InputFile file = readInputFile(path.c_str(), 100, "the limit");
    ASSERT_NE(file.bytes, nullptr) << file.error;
    EXPECT_EQ(file.size, 0u);
    EXPECT_STREQ(reinterpret_cast<char *>(file.bytes), "");
    destroyInputFile(&file);
}

TEST_F(ScratchFolder, NulByteEndsTheText) {
    const std::string contents("void main() {}\0 trailing", 24);
    const std::string path = write("nul.vert", contents);
    InputFile file = readInputFile(path.c_str(), 100, "the limit");
    ASSERT_NE(file.bytes, nullptr) << file.error;
    EXPECT_EQ(file.size, 24u);
    EXPECT_STREQ(reinterpret_cast<char *>(file.bytes), "void main() {}");
    EXPECT_EQ(file.bytes[24], 0);
    destroyInputFile(&file);
}

// The sizes in 64 bits on every CPU: 32768² × 4 is 2^32, which a 32-bit size would wrap to 0.
TEST(ImageFileLimits, CountTheLargestImageWithoutWrapping) {
    EXPECT_EQ(largestImageBytes(16384), 1LL << 30);
    EXPECT_EQ(largestImageBytes(32768), 1LL << 32);
    EXPECT_EQ(largestImageBytes(65536), 1LL << 34);
    EXPECT_EQ(largestImageFileBytes(16384), (1LL << 30) + (64LL << 20));
    EXPECT_EQ(largestImageFileBytes(32768), (1LL << 32) + (64LL << 20));
}

// What stands at the picture's name, made in a scratch folder.
struct StandingCase {
    const char *name;
    // Puts it at `path`; any descriptor it must keep open (a FIFO's writer) goes in `held`.
    void (*make)(const std::string &path, std::vector<int> *held);
    long long limit;          // the largest file to read
    const char *error;        // the reason it is refused, or nullptr where it is read
    std::string content;      // what is read
    InputFileFailure failure; // the kind of refusal, for the shader's own lines
};

void PrintTo(const StandingCase &c, std::ostream *os) {
    *os << c.name;
}

void writeBytes(const std::string &path, const std::string &bytes) {
    FILE *out = fopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), out);
    fclose(out);
}

const std::string HUNDRED_BYTES(100, 'x');

const StandingCase STANDING[] = {
    {"RegularFile", [](const std::string &p, std::vector<int> *) { writeBytes(p, "PNG?"); }, 100,
     nullptr, "PNG?", InputFileFailure::NONE},
    {"EmptyFile", [](const std::string &p, std::vector<int> *) { writeBytes(p, ""); }, 100, nullptr,
     "", InputFileFailure::NONE},
    {"FileAtTheLimit",
     [](const std::string &p, std::vector<int> *) { writeBytes(p, HUNDRED_BYTES); }, 100, nullptr,
     HUNDRED_BYTES, InputFileFailure::NONE},
    {"FileOneByteOverTheLimit",
     [](const std::string &p, std::vector<int> *) { writeBytes(p, HUNDRED_BYTES + "x"); }, 100,
     "it is 101 bytes, larger than any image file the driver could hold (at most 100)", "",
     InputFileFailure::TOO_LARGE},
    // Sparse: a gibibyte that costs no disk, refused before a byte of it is read.
    {"SparseGibibyte",
     [](const std::string &p, std::vector<int> *) {
         writeBytes(p, "");
         ASSERT_EQ(truncate(p.c_str(), 1 << 30), 0);
     },
     1 << 20,
     "it is 1073741824 bytes, larger than any image file the driver could hold (at most 1048576)",
     "", InputFileFailure::TOO_LARGE},
    {"Missing", [](const std::string &, std::vector<int> *) {}, 100, nullptr, "",
     InputFileFailure::NONE},
    {"Folder",
     [](const std::string &p, std::vector<int> *) { ASSERT_EQ(mkdir(p.c_str(), 0755), 0); }, 100,
     "it is a folder, not a file", "", InputFileFailure::NOT_A_FILE},
    // Opening one for reading waits for a writer, unless it is opened without blocking.
    {"FifoWithoutWriter",
     [](const std::string &p, std::vector<int> *) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }, 100,
     "it is a pipe (FIFO), not a file", "", InputFileFailure::NOT_A_FILE},
    // Its writer never closes: reading it would wait for ever.
    {"FifoWhoseWriterNeverCloses",
     [](const std::string &p, std::vector<int> *held) {
         ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
         const int writer = open(p.c_str(), O_RDWR | O_CLOEXEC);
         ASSERT_GE(writer, 0);
         held->push_back(writer);
         ASSERT_EQ(::write(writer, "PNG?", 4), 4);
     },
     100, "it is a pipe (FIFO), not a file", "", InputFileFailure::NOT_A_FILE},
    {"LinkToDevZero",
     [](const std::string &p, std::vector<int> *) {
         ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
     },
     100, "it is a device, not a file", "", InputFileFailure::NOT_A_FILE},
    {"LinkToDevUrandom",
     [](const std::string &p, std::vector<int> *) {
         ASSERT_EQ(symlink("/dev/urandom", p.c_str()), 0);
     },
     100, "it is a device, not a file", "", InputFileFailure::NOT_A_FILE},
    {"Socket",
     [](const std::string &p, std::vector<int> *) {
         ASSERT_EQ(mknod(p.c_str(), S_IFSOCK | 0644, 0), 0);
     },
     100, "it is a socket, not a file", "", InputFileFailure::OPEN},
    // Its size is 0 while it reads as text: reading stops at the size fstat gave.
    {"FileLargerThanItsSize",
     [](const std::string &p, std::vector<int> *) {
         ASSERT_EQ(symlink("/proc/self/status", p.c_str()), 0);
     },
     100, nullptr, "", InputFileFailure::NONE},
};

class InputFileReader : public ScratchFolder, public testing::WithParamInterface<StandingCase> {};

TEST_P(InputFileReader, ReadsOnlyARegularFileWithinTheLimit) {
    const StandingCase &c = GetParam();
    const std::string path = dir + "/crate1_diffuse.png";
    std::vector<int> held;
    c.make(path, &held);
    // A hang guard: a reader that waits for a FIFO's writer, or reads a device for ever,
    // ends the test's process here.
    alarm(60);
    InputFile file = readInputFile(path.c_str(), c.limit, "any image file the driver could hold");
    alarm(0);
    for (int fd : held) {
        close(fd);
    }
    if (std::string(c.name) == "Missing") {
        EXPECT_EQ(file.bytes, nullptr);
        EXPECT_EQ(std::string(file.error), "Couldn't open " + path + ": No such file or directory");
        EXPECT_EQ(file.failure, InputFileFailure::OPEN);
    } else if (c.error) {
        EXPECT_EQ(file.bytes, nullptr);
        EXPECT_EQ(std::string(file.error), c.error);
        EXPECT_EQ(file.failure, c.failure);
    } else {
        ASSERT_NE(file.bytes, nullptr) << file.error;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(file.bytes), file.size), c.content);
    }
    destroyInputFile(&file);
    EXPECT_EQ(file.bytes, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, InputFileReader, testing::ValuesIn(STANDING),
                         [](const testing::TestParamInfo<StandingCase> &info) {
                             return std::string(info.param.name);
                         });

struct HeaderCase {
    const char *name;
    std::string bytes;
    bool known;
    long long width, height;
    const char *type; // what SDL_image is told the file is
};

std::string littleEndian(unsigned long value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xff);
    }
    return text;
}

std::string bigEndian(unsigned long value, int bytes) {
    std::string text = littleEndian(value, bytes);
    std::reverse(text.begin(), text.end());
    return text;
}

std::string pngHeader(const std::string &width, const std::string &height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + width + height + "\x08\x02";
}

std::string bmpHeader(const std::string &infoSize, const std::string &sizes) {
    return "BM" + std::string(12, '\0') + infoSize + sizes + std::string(8, '\0');
}

const std::string JPEG_FRAME("\xff\xc0\0\x0b\x08\x75\x30\x00\x02\x01\x01\x11\x00", 13);

// An icon directory (type 1) or a cursor one (2) of entries {colours, offset}, each offset
// counted from the end of the directory, where `images` follows.
std::string iconFile(int type, const std::vector<std::pair<int, unsigned long>> &entries,
                     const std::string &images) {
    std::string file = littleEndian(0, 2) + littleEndian(type, 2) + littleEndian(entries.size(), 2);
    const unsigned long directoryEnd = 6 + 16 * entries.size();
    for (const auto &entry : entries) {
        file += std::string(2, '\0') + static_cast<char>(entry.first) + std::string(9, '\0') +
                littleEndian(directoryEnd + entry.second, 4);
    }
    return file + images;
}

std::string bitmapInfo(long width, long height) {
    return littleEndian(40, 4) + littleEndian(static_cast<unsigned long>(width), 4) +
           littleEndian(static_cast<unsigned long>(height), 4) + std::string(28, '\0');
}

std::string iffChunk(const char *id, const std::string &contents) {
    return id + bigEndian(contents.size(), 4) + contents;
}

std::string bitmapHeader(unsigned long width, unsigned long height) {
    return bigEndian(width, 2) + bigEndian(height, 2) + std::string(16, '\0');
}

std::string pcxFile(long xMin, long yMin, long xMax, long yMax) {
    std::string file("\x0a\x05\x01\x08", 4);
    for (long corner : {xMin, yMin, xMax, yMax}) {
        file += littleEndian(static_cast<unsigned long>(corner), 2);
    }
    return file + std::string(128 - file.size(), '\0');
}

// A TIFF whose only directory has the entries {tag, type, value}.
std::string tiffFile(bool little, const std::vector<std::array<unsigned long, 3>> &entries) {
    auto word = [little](unsigned long value, int bytes) {
        return little ? littleEndian(value, bytes) : bigEndian(value, bytes);
    };
    std::string file = little ? std::string("II\x2a\0", 4) : std::string("MM\0\x2a", 4);
    file += word(8, 4) + word(entries.size(), 2);
    for (const auto &entry : entries) {
        file += word(entry[0], 2) + word(entry[1], 2) + word(1, 4) +
                (entry[1] == 3 ? word(entry[2], 2) + std::string(2, '\0') : word(entry[2], 4));
    }
    return file + word(0, 4);
}

std::string webpFile(char kind, const std::string &contents) {
    return "RIFF" + littleEndian(4 + 8 + contents.size(), 4) + "WEBPVP8" + kind +
           littleEndian(contents.size(), 4) + contents;
}

// What real files cannot show: headers cut short, sizes beyond what a small file holds or
// beyond what its decoder takes, and each reader's quirks. A plain file of each format is
// held against SDL_image itself in format_test.cpp.
const HeaderCase HEADERS[] = {
    {"PngBeyondInt", pngHeader("\xff\xff\xff\xff", std::string("\0\0\0\x01", 4)), true,
     4294967295ll, 1, "png"},
    {"PngCutInItsHeader", pngHeader("\0\0", "").substr(0, 20), false, 0, 0, "png"},
    {"Bmp", bmpHeader(std::string("\x28\0\0\0", 4), std::string("\x02\0\0\0\x02\0\x00\x11", 8)),
     true, 2, 285212674, "png"},
    {"BmpTopDown",
     bmpHeader(std::string("\x7c\0\0\0", 4), std::string("\x10\0\0\0\xf0\xff\xff\xff", 8)), true,
     16, 16, "png"},
    {"JpegAfterOtherSegments",
     std::string("\xff\xd8\xff\xe0\0\x04"
                 "ab\xff\xff\xdb\0\x02",
                 13) +
         JPEG_FRAME,
     true, 2, 30000, "png"},
    {"JpegWithoutAFrame", std::string("\xff\xd8\xff\xda\0\x02", 6) + JPEG_FRAME, false, 0, 0,
     "png"},
    {"JpegFrameCut", std::string("\xff\xd8", 2) + JPEG_FRAME.substr(0, 6), false, 0, 0, "png"},
    // The decoder takes the first entry with the most colours (0 meaning 256); the bitmap's
    // height counts its mask too.
    {"IconOfMostColours",
     iconFile(1, {{16, 0}, {0, 40}, {0, 80}}, bitmapInfo(16, 32) + bitmapInfo(20000, 80000)), true,
     20000, 40000, "png"},
    {"IconOfAPng", iconFile(1, {{0, 0}}, pngHeader("\0\0\x75\x30", "\0\0\x75\x30")), false, 0, 0,
     "png"},
    {"IconBeyondItsDecoder", iconFile(1, {{0, 0}}, bitmapInfo(0x1000000, 2)), false, 0, 0, "png"},
    {"IconPointingPastTheEnd", iconFile(1, {{0, 4000}}, bitmapInfo(30000, 2)), false, 0, 0, "png"},
    // IFF: the last bitmap header before the body; the width rounded up to 16.
    {"Ilbm",
     "FORM" + bigEndian(0, 4) + "ILBM" + iffChunk("BMHD", bitmapHeader(16, 16)) +
         iffChunk("CMAP", std::string(6, '\0')) + iffChunk("BMHD", bitmapHeader(30001, 3)) +
         iffChunk("BODY", ""),
     true, 30016, 3, "png"},
    {"PbmWithoutABody", "FORM" + bigEndian(0, 4) + "PBM " + iffChunk("BMHD", bitmapHeader(9, 9)),
     false, 0, 0, "png"},
    {"PcxOfSignedCorners", pcxFile(-32768, 0, 32767, 99), true, 65536, 100, "png"},
    {"PpmWithComments", "P6\n# made by hand\n46341 # wide\n46341\n255\n", true, 46341, 46341,
     "png"},
    {"PgmCutShort", "P5 12 ", false, 0, 0, "png"},
    {"PpmBeyondItsDecoder", "P6 2147483647 1 255\n", false, 0, 0, "png"},
    // SVG: the <svg> elements outside <defs>, the last one deciding, at 96 dots an inch.
    {"Svg",
     "<?xml version=\"1.0\"?><!-- <svg width=\"9\" height=\"9\"> -->"
     "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16385\" height='2in'></svg>",
     true, 16385, 192, "png"},
    {"SvgOfAViewBox", "<svg viewBox=\"0,0 20000.5 10\"/>", true, 20001, 10, "png"},
    {"SvgNested", "<svg width=\"8\" height=\"8\"><svg width=\"1e6\" height=\"5\"></svg></svg>",
     true, 1000000, 5, "png"},
    {"SvgInDefinitions",
     "<svg width=\"8\" height=\"8\"><defs><svg width=\"99999\" height=\"99999\"/></defs>"
     "</svg>",
     true, 8, 8, "png"},
    {"SvgInFontUnits", "<svg width=\"2000em\" height=\"10\"></svg>", false, 0, 0, "png"},
    {"SvgOfItsDrawing", "<svg><rect width=\"99999\" height=\"99999\"/></svg>", false, 0, 0, "png"},
    {"TiffLittleEndian", tiffFile(true, {{256, 4, 65536}, {257, 3, 65535}}), true, 65536, 65535,
     "png"},
    {"TiffBigEndian", tiffFile(false, {{257, 4, 7}, {256, 3, 30000}}), true, 30000, 7, "png"},
    {"TiffWithoutAHeight", tiffFile(true, {{256, 4, 65536}}), false, 0, 0, "png"},
    // SDL_image looks for "<svg" (up to the first NUL byte) before it reads a header of XV's.
    {"XvSayingSvg", "P7 332\n<svg width='3' height='4'/>\n#END_OF_COMMENTS\n99999 2\n", true, 3, 4,
     "png"},
    {"Xv", "P7 332\n#IMGINFO:\r\n#END_OF_COMMENTS\n99999 2\n", true, 99999, 2, "png"},
    {"XvBuiltIn", "P7 332\n#BUILTIN:STOP\n#END_OF_COMMENTS\n99999 2\n", false, 0, 0, "png"},
    {"WebpExtended",
     webpFile('X', std::string(4, '\0') + littleEndian(0xffffff, 3) + littleEndian(15, 3)), true,
     16777216, 16, "png"},
    {"WebpLossless", webpFile('L', "\x2f" + littleEndian((7ul << 14) | 16383ul, 4)), true, 16384, 8,
     "png"},
    {"WebpLossy",
     webpFile(' ', std::string("\0\0\0\x9d\x01\x2a", 6) + littleEndian(0xc000 | 300, 2) +
                       littleEndian(200, 2)),
     true, 300, 200, "png"},
    {"Qoi", "qoif" + bigEndian(16777216, 4) + bigEndian(16, 4) + "\x04\x00", true, 16777216, 16,
     "png"},
    // TGA has no signature: it is read as TGA only when called one, whatever it holds (the
    // files in tests/formats/ are read as TGA by their names).
    {"TgaNamedPng",
     std::string("\0\0\x02", 3) + std::string(9, '\0') + littleEndian(65535, 2) +
         littleEndian(2, 2) + std::string("\x20\x00", 2),
     false, 0, 0, "png"},
    {"PngCalledTga", pngHeader("\0\0\0\x01", "\0\0\0\x01") + std::string(8, '\0'), true, 0x4849,
     0x5244, "tga"},
    {"OtherFormat", "GIF89a\x01\0\x01\0", false, 0, 0, "png"},
    {"Empty", "", false, 0, 0, "png"},
};

class ImageHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeader, DeclaresTheSizeItsBytesState) {
    const HeaderCase &c = GetParam();
    long long width = -1, height = -1;
    const bool known = declaredImageSize(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                         c.bytes.size(), c.type, &width, &height);
    ASSERT_EQ(known, c.known);
    if (known) {
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImageHeader, testing::ValuesIn(HEADERS),
                         [](const testing::TestParamInfo<HeaderCase> &info) {
                             return std::string(info.param.name);
                         });

// A PNG of 4 × 4 pixels of `colourType` with the chunks after its IHDR, every CRC left 0
// (no header reader checks them).
std::string pngChunk(const char *name, const std::string &data) {
    return bigEndian(data.size(), 4) + name + data + std::string(4, '\0');
}

std::string pngOfColourType(char colourType, const std::string &chunks) {
    const std::string header =
        bigEndian(4, 4) + bigEndian(4, 4) + '\x08' + colourType + std::string(3, '\0');
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + chunks;
}

const std::string PALETTE = pngChunk("PLTE", std::string(9, '\x40'));
const std::string IMAGE_DATA = pngChunk("IDAT", "");

struct LayoutCase {
    const char *name;
    std::string bytes;
    int bytesPerPixel; // as stb_image decodes it for SDL_image
};

const LayoutCase LAYOUTS[] = {
    {"PngRgb", pngOfColourType(2, IMAGE_DATA), 3},
    {"PngRgba", pngOfColourType(6, IMAGE_DATA), 4},
    {"PngGreyAndAlpha", pngOfColourType(4, IMAGE_DATA), 4},
    {"PngGrey", pngOfColourType(0, IMAGE_DATA), 1},
    {"PngGreyWithATransparentValue",
     pngOfColourType(0, pngChunk("tRNS", std::string("\0\x07", 2)) + IMAGE_DATA), 4},
    {"PngPaletted", pngOfColourType(3, PALETTE + IMAGE_DATA), 1},
    // One fully transparent entry is a colour key on an 8-bit surface; more, or any partly
    // transparent one, make the picture RGBA.
    {"PngPalettedWithAColourKey",
     pngOfColourType(3, PALETTE + pngChunk("tRNS", std::string("\xff\0\xff", 3)) + IMAGE_DATA), 1},
    {"PngPalettedWithTwoTransparentEntries",
     pngOfColourType(3, PALETTE + pngChunk("tRNS", std::string("\0\xff\0", 3)) + IMAGE_DATA), 4},
    {"PngPalettedPartlyTransparent",
     pngOfColourType(3, PALETTE + pngChunk("tRNS", "\xff\x80") + IMAGE_DATA), 4},
    // Transparency counts only before the image data, as the PNG standard places it.
    {"PngPalettedTransparencyAfterItsData",
     pngOfColourType(3, PALETTE + IMAGE_DATA + pngChunk("tRNS", "\x80")), 1},
    {"PngPalettedOfACutChunk", pngOfColourType(3, PALETTE + bigEndian(1000, 4) + "tRNS\x80"), 1},
    {"JpegGrey", std::string("\xff\xd8", 2) + JPEG_FRAME, 1},
    {"JpegColour",
     std::string("\xff\xd8", 2) + JPEG_FRAME.substr(0, 9) + "\x03" +
         std::string("\x01\x11\0\x02\x11\0\x03\x11\0", 9),
     3},
    {"Bmp", bmpHeader(littleEndian(40, 4), littleEndian(8, 4) + littleEndian(8, 4)), 4},
};

class DecodedLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(DecodedLayout, IsTheBytesAPixelStbImageGivesIt) {
    const LayoutCase &c = GetParam();
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(c.bytes.data());
    const ::ImageHeader header = readImageHeader(bytes, c.bytes.size(), "png");
    ASSERT_TRUE(header.sizeKnown);
    EXPECT_EQ(decodedBytesPerPixel(bytes, c.bytes.size(), header.format), c.bytesPerPixel);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodedLayout, testing::ValuesIn(LAYOUTS),
                         [](const testing::TestParamInfo<LayoutCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
