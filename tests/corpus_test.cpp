// corpus_test: hostile and unusual files in place of the demo's data files. Each one is
// either refused with exact log lines and status 1, or drawn as a proper picture.
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

const std::string CORPUS = TESSOLUME_CORPUS_DIR;

std::string demoFile(const char *name) {
    return readFile(std::string(TESSOLUME_DATA_DIR) + "/" + name);
}

// The demo's fragment shader with a comment in Latin-1, which is not valid UTF-8.
std::string latin1Comment() {
    std::string source = demoFile("Texture.frag");
    return source.insert(source.find('\n') + 1, "// Kr\xe4\x66te \xff\xfe\n");
}

// A fragment shader whose output variable's name holds a Latin-1 letter.
const char *LATIN1_IDENTIFIER = "#version 300 es\nprecision mediump float;\n"
                                "uniform sampler2D texSampler;\nuniform float CurrentRealTime;\n"
                                "in vec2 crateCoord;\nout vec4 c\xe4;\n"
                                "void main() { c\xe4 = texture(texSampler, crateCoord) * "
                                "CurrentRealTime; }\n";

// The demo's vertex shader, then a NUL byte, then bytes that are no GLSL at all.
std::string nulInTheMiddle() {
    return demoFile("Texture.vert") + std::string("\0\x01\x02 this is not GLSL }}}", 24);
}

// The demo's fragment shader followed by a mebibyte of comment lines.
std::string mebibyteOfComments() {
    std::string source = demoFile("Texture.frag");
    const std::string line = "// " + std::string(60, '=') + "\n";
    while (source.size() < (1u << 20)) {
        source += line;
    }
    return source;
}

struct CorpusCase {
    const char *name;
    const char *replaces;         // which of the demo's files it stands in for
    const char *corpusFile;       // a file under tests/corpus, or
    std::string (*contents)();    // what to write, or neither for a directory
    std::vector<std::string> log; // the lines that refuse it; none for a valid file
};

void PrintTo(const CorpusCase &c, std::ostream *os) {
    *os << c.name;
}

const CorpusCase CASES[] = {
    {"EmptyPng",
     "crate1_diffuse.png",
     "empty.png",
     nullptr,
     {imageLoadFailed("Unsupported image format")}},
    // The file ends inside a chunk's name. SDL_image's reader does not stop libpng at the
    // short read, so libpng goes on parsing whatever its stack buffer last held: what it
    // prints after its first line changes with its version and from run to run. Only the
    // demo's own line and status are fixed.
    {"TruncatedPng",
     "crate1_diffuse.png",
     "truncated.png",
     nullptr,
     {LIBPNG_LINES, imageLoadFailed("Error reading the PNG file.")}},
    {"CorruptChunkPng",
     "crate1_diffuse.png",
     "corrupt-chunk.png",
     nullptr,
     {LIBPNG_LINES, imageLoadFailed("Error reading the PNG file.")}},
    {"TextNamedPng",
     "crate1_diffuse.png",
     "text.png",
     nullptr,
     {imageLoadFailed("Unsupported image format")}},
    {"GreyPng",
     "crate1_diffuse.png",
     "grey.png",
     nullptr,
     {"Can't load image crate1_diffuse.png; it isn't a 24/32-bit image"}},
    {"NoAlphaMaskBmp",
     "crate1_diffuse.png",
     "no-alpha-mask.png",
     nullptr,
     {"Unrecognized colour channel mask 0x00000000",
      "Couldn't set up swizzling for texture crate1_diffuse.png"}},
    {"GreyAlphaPng", "crate1_diffuse.png", "grey-alpha.png", nullptr, {}},
    {"SixteenBitPng", "crate1_diffuse.png", "rgb-16bit.png", nullptr, {}},
    {"InterlacedPng", "crate1_diffuse.png", "interlaced.png", nullptr, {}},
    {"OnePixelPng", "crate1_diffuse.png", "one-pixel.png", nullptr, {}},
    {"JpegNamedPng", "crate1_diffuse.png", "jpeg-named.png", nullptr, {}},
    {"EmptyVertexShader",
     "Texture.vert",
     nullptr,
     [] { return std::string(); },
     {"Compilation of shader Texture.vert failed:", DRIVER_LOG,
      "Couldn't load vertex shader: Texture.vert"}},
    {"NulInTheMiddleOfVertexShader", "Texture.vert", nullptr, nulInTheMiddle, {}},
    {"MebibyteOfCommentsInFragmentShader", "Texture.frag", nullptr, mebibyteOfComments, {}},
    {"DirectoryAsFragmentShader",
     "Texture.frag",
     nullptr,
     nullptr,
     {"Can't read file: Texture.frag", "Couldn't load fragment shader: Texture.frag"}},
    {"Latin1CommentInFragmentShader", "Texture.frag", nullptr, latin1Comment, {}},
    {"Latin1IdentifierInFragmentShader",
     "Texture.frag",
     nullptr,
     [] { return std::string(LATIN1_IDENTIFIER); },
     {"Compilation of shader Texture.frag failed:", DRIVER_LOG,
      "Couldn't load fragment shader: Texture.frag"}},
};

void putInPlace(const CorpusCase &c, const std::string &dir) {
    const std::string target = dir + "/" + c.replaces;
    unlink(target.c_str());
    if (c.corpusFile) {
        copyFile(CORPUS + "/" + c.corpusFile, target);
    } else if (c.contents) {
        writeFile(target, c.contents());
    } else {
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
    }
}

class HostileInput : public DemoTestWithParam<CorpusCase> {};

TEST_P(HostileInput, IsRefusedWithItsLinesOrDrawnProperly) {
    const CorpusCase &c = GetParam();
    const std::string dir = makeDemoDir();
    putInPlace(c, dir);
    ASSERT_FALSE(HasFailure());
    Demo demo = startDemo(dir, shimEnv(dir));

    if (!c.log.empty()) {
        const bool exited = waitForExit(demo);
        endDemo(demo);
        ASSERT_TRUE(exited) << "still running";
        EXPECT_EQ(demo.exitStatus, 1);
        expectLogLines(demoStderrLines(demo), c.log);
        const bool imageCase = std::string(c.replaces) == "crate1_diffuse.png";
        EXPECT_EQ(recordedMessageBoxes(demo).size(), imageCase ? 1u : 0u);
        return;
    }

    WindowInfo window;
    // Sent while the demo sleeps awaiting input: SDL looks for a signal's quit before it goes
    // to sleep, and one that came in between would wait for the next event.
    const bool drawn = waitForFirstFrame(demo) && waitForWindow(demo, "Tessolume", &window) &&
                       waitForIdle(demo) > 0;
    const std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> shot(
        drawn ? screenshotWindow(demo, window) : nullptr, SDL_FreeSurface);
    kill(demo.pid, SIGTERM);
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(drawn) << "no frame drawn";
    ASSERT_TRUE(exited) << "still running after SIGTERM";
    EXPECT_EQ(demo.exitStatus, 0);
    EXPECT_TRUE(demoStderrLines(demo).empty()) << demoStderrLines(demo).front();
    ASSERT_NE(shot, nullptr);
    // The picture covers the middle of the window; the margins stay black.
    const Rgb black = {0, 0, 0};
    EXPECT_NE(pixelAt(shot.get(), 320, 240), black);
    EXPECT_NE(pixelAt(shot.get(), 40, 30), black);
    EXPECT_EQ(pixelAt(shot.get(), 10, 10), black);
}

INSTANTIATE_TEST_SUITE_P(Corpus, HostileInput, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<CorpusCase> &info) {
                             return std::string(info.param.name);
                         });

// Small files whose headers declare a side beyond the driver's largest texture, one for each
// format whose header states a size: each is refused with the driver's own refusal before it
// is decoded (a decoder would allocate what the header says, gigabytes, first).
struct OversizedCase {
    const char *format;
    std::string bytes;
};

void PrintTo(const OversizedCase &c, std::ostream *os) {
    *os << c.format;
}

const OversizedCase OVERSIZED[] = {
    {"Ppm", "P6\n46341 46341\n255\n\x01\x02\x03"},
    {"Pbm", "P4 99999 1\n\x80"},
    {"Xv", "P7 332\n#IMGINFO:16 colors\n#END_OF_COMMENTS\n99999 99999\n\x01"},
    {"Tiff", std::string("II\x2a\0\x08\0\0\0\x02\0"
                         "\0\x01\x04\0\x01\0\0\0\0\0\x01\0"
                         "\x01\x01\x04\0\x01\0\0\0\0\0\x01\0\0\0\0\0",
                         38)},
    // What the fuzzer once took a second and a gibibyte over: 16777216 by 16.
    {"Qoi", std::string("qoif\x01\0\0\0\0\0\0\x10\x04\0\xfe\x10\x20\x30\0\0\0\0\0\0\0\x01", 26)},
    {"Ico", std::string("\0\0\x01\0\x01\0\0\0\0\0\0\0\0\0\x28\0\0\0\x16\0\0\0"
                        "\x28\0\0\0\x20\x4e\0\0\x40\x9c\0\0\x01\0\x20\0",
                        38) +
                std::string(24, '\0')},
    {"Webp", std::string("RIFF\x16\0\0\0WEBPVP8X\x0a\0\0\0\0\0\0\0\xff\xff\xff\x0f\0\0", 30)},
    {"Lbm", std::string("FORM\0\0\0\x28ILBMBMHD\0\0\0\x14\x75\x31\0\x03", 24) +
                std::string(16, '\0') + std::string("BODY\0\0\0\0", 8)},
    {"Pcx", std::string("\x0a\x05\x01\x08\0\x80\0\0\xff\x7f\x63\0", 12) + std::string(116, '\0')},
    {"Svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16385\" height=\"16385\">"
            "<rect width=\"10\" height=\"10\"/></svg>\n"},
};

class OversizedHeader : public DemoTestWithParam<OversizedCase> {};

TEST_P(OversizedHeader, GetsTheDriversRefusalBeforeDecoding) {
    const std::string dir = makeDemoDir();
    writeFile(dir + "/crate1_diffuse.png", GetParam().bytes);
    Demo demo = startDemo(dir, shimEnv(dir));
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running";
    EXPECT_EQ(demo.exitStatus, 1);
    expectLogLines(demoStderrLines(demo),
                   {"Creating texture crate1_diffuse.png failed, code 1281"});
    EXPECT_EQ(recordedMessageBoxes(demo).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Corpus, OversizedHeader, testing::ValuesIn(OVERSIZED),
                         [](const testing::TestParamInfo<OversizedCase> &info) {
                             return std::string(info.param.format);
                         });

} // namespace
