// pure_test: the channel-mask rule, the stream reading and the sizes image headers declare,
// on whichever CPU runs them.
// Built for the host and, cross-compiled, for PowerPC, s390x and arm64 under qemu.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "channelmask.h"
#include "imageheader.h"
#include "textfile.h"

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

class TextFile : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tessolume-textfile.XXXXXX";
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

TEST_F(TextFile, LengthIsTheSizeAndLeavesThePositionAlone) {
    const std::string path = write("shader.vert", "void main() {}\n");
    FILE *stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fileLength(stream), 15);
    EXPECT_EQ(ftell(stream), 0);
    ASSERT_EQ(fseek(stream, 5, SEEK_SET), 0);
    EXPECT_EQ(fileLength(stream), 15);
    EXPECT_EQ(ftell(stream), 5);
    fclose(stream);
}

TEST_F(TextFile, EmptyFileReadsAsTheEmptyString) {
    const std::string path = write("empty.vert", "");
    FILE *stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    const long length = fileLength(stream);
    ASSERT_EQ(length, 0);
    EXPECT_TRUE(isBufferableLength(length));
    char buffer[1] = {};
    EXPECT_TRUE(readStream(stream, buffer, length));
    EXPECT_STREQ(buffer, "");
    fclose(stream);
}

TEST_F(TextFile, NulByteEndsTheText) {
    const std::string contents("void main() {}\0 trailing", 24);
    const std::string path = write("nul.vert", contents);
    FILE *stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    const long length = fileLength(stream);
    ASSERT_EQ(length, 24);
    char *buffer = static_cast<char *>(calloc(static_cast<size_t>(length) + 1, 1));
    EXPECT_TRUE(readStream(stream, buffer, length));
    EXPECT_STREQ(buffer, "void main() {}");
    free(buffer);
    fclose(stream);
}

// On Linux a directory opens as a file, and reading it fails. Its length is the file
// system's to say (LONG_MAX on ext4, a size of its own on tmpfs or XFS), so only the read
// is checked.
TEST_F(TextFile, DirectoryIsNotReadable) {
    const std::string path = dir + "/Texture.vert";
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    FILE *stream = fopen(path.c_str(), "r");
    ASSERT_NE(stream, nullptr);
    char buffer[16] = {};
    EXPECT_FALSE(readStream(stream, buffer, sizeof buffer - 1));
    fclose(stream);
}

TEST(TextFileStream, PipeHasNoLength) {
    FILE *pipe = popen("echo hello", "r");
    ASSERT_NE(pipe, nullptr);
    EXPECT_EQ(fileLength(pipe), -1);
    pclose(pipe);
}

TEST(TextFileStream, BufferableLengthsLeaveRoomForTheTerminator) {
    EXPECT_FALSE(isBufferableLength(-1));
    EXPECT_TRUE(isBufferableLength(0));
    EXPECT_TRUE(isBufferableLength(1 << 20));
    EXPECT_TRUE(isBufferableLength(LONG_MAX - 1));
    EXPECT_FALSE(isBufferableLength(LONG_MAX));
}

struct HeaderCase {
    const char *name;
    std::string bytes;
    bool known;
    long long width, height;
};

std::string pngHeader(const std::string &width, const std::string &height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + width + height + "\x08\x02";
}

std::string bmpHeader(const std::string &infoSize, const std::string &sizes) {
    return "BM" + std::string(12, '\0') + infoSize + sizes + std::string(8, '\0');
}

const std::string JPEG_FRAME("\xff\xc0\0\x0b\x08\x75\x30\x00\x02\x01\x01\x11\x00", 13);

const HeaderCase HEADERS[] = {
    {"Png", pngHeader(std::string("\0\0\x75\x30", 4), std::string("\0\0\0\x02", 4)), true, 30000,
     2},
    {"PngBeyondInt", pngHeader("\xff\xff\xff\xff", std::string("\0\0\0\x01", 4)), true,
     4294967295ll, 1},
    {"PngCutInItsHeader", pngHeader("\0\0", "").substr(0, 20), false, 0, 0},
    {"Bmp", bmpHeader(std::string("\x28\0\0\0", 4), std::string("\x02\0\0\0\x02\0\x00\x11", 8)),
     true, 2, 285212674},
    {"BmpTopDown",
     bmpHeader(std::string("\x7c\0\0\0", 4), std::string("\x10\0\0\0\xf0\xff\xff\xff", 8)), true,
     16, 16},
    {"BmpOs2", bmpHeader(std::string("\x0c\0\0\0", 4), std::string("\x30\x75\x01\0\0\0\0\0", 8)),
     true, 30000, 1},
    {"JpegAfterOtherSegments",
     std::string("\xff\xd8\xff\xe0\0\x04"
                 "ab\xff\xff\xdb\0\x02",
                 13) +
         JPEG_FRAME,
     true, 2, 30000},
    {"JpegWithoutAFrame", std::string("\xff\xd8\xff\xda\0\x02", 6) + JPEG_FRAME, false, 0, 0},
    {"JpegFrameCut", std::string("\xff\xd8", 2) + JPEG_FRAME.substr(0, 6), false, 0, 0},
    {"OtherFormat", "GIF89a\x01\0\x01\0", false, 0, 0},
    {"Empty", "", false, 0, 0},
};

class ImageHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(ImageHeader, DeclaresTheSizeItsBytesState) {
    const HeaderCase &c = GetParam();
    long long width = -1, height = -1;
    const bool known = declaredImageSize(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                         c.bytes.size(), &width, &height);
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

} // namespace
