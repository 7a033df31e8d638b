// failure_test: every start-up failure that can be caused from outside, with its exact
// log lines, its message box (or none) and exit status 1.
#include <SDL_image.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.h"

namespace {

const char *FRAG_WITHOUT_TIME = R"(#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() {
    colour = texture(texSampler, uv);
}
)";

const char *FRAG_WITHOUT_SAMPLER = R"(#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() {
    colour = vec4(uv, CurrentRealTime, 1.0);
}
)";

// Links only if the varying's type matched the vertex shader's vec2.
const char *FRAG_MISMATCHED_VARYING = R"(#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec3 uv;
out vec4 colour;
void main() {
    colour = texture(texSampler, uv.xy) * CurrentRealTime;
}
)";

const char *VERT_ES2 = R"(#version 100
attribute vec2 position;
attribute vec2 texCoord;
varying vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char *FRAG_ES2 = R"(#version 100
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
varying vec2 uv;
void main() {
    gl_FragColor = texture2D(texSampler, uv) * CurrentRealTime;
}
)";

void saveImage(const std::string &dir, int width, int height, Uint32 format) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    ASSERT_NE(image, nullptr) << SDL_GetError();
    if (image->format->palette) {
        const SDL_Color greys[2] = {{0, 0, 0, 255}, {200, 200, 200, 255}};
        SDL_SetPaletteColors(image->format->palette, greys, 0, 2);
    }
    SDL_FillRect(image, nullptr, 1);
    ASSERT_EQ(IMG_SavePNG(image, (dir + "/crate1_diffuse.png").c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(image);
}

// A sparse 2 TiB vertex shader: no machine has the memory to read it, and it costs no disk.
void makeHugeVertexShader(const std::string &dir) {
    // With overcommit always on, the allocation would succeed and the read take hours.
    if (readFile("/proc/sys/vm/overcommit_memory").rfind("1", 0) == 0) {
        GTEST_SKIP() << "memory overcommit is unlimited here";
    }
    ASSERT_EQ(truncate((dir + "/Texture.vert").c_str(), 2LL << 40), 0) << strerror(errno);
}

// Whatever stands at the picture's name in place of a file.
std::string pictureIn(const std::string &dir) {
    const std::string path = dir + "/crate1_diffuse.png";
    unlink(path.c_str());
    return path;
}

void makeFifo(const std::string &dir) {
    ASSERT_EQ(mkfifo(pictureIn(dir).c_str(), 0644), 0) << strerror(errno);
}

// A FIFO with a writer that never closes it: this test's own process, which holds it open
// (opening for reading and writing never waits) until it ends.
void makeFifoWithAWriter(const std::string &dir) {
    makeFifo(dir);
    const int writer = open((dir + "/crate1_diffuse.png").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0) << strerror(errno);
    ASSERT_EQ(write(writer, "\x89PNG\r\n", 6), 6);
}

// A socket's name in the folder, as a server leaves it: its open fails, with no reason a
// user would know.
void makeSocket(const std::string &dir) {
    ASSERT_EQ(mknod(pictureIn(dir).c_str(), S_IFSOCK | 0644, 0), 0) << strerror(errno);
}

// A sparse file of `size` bytes: it costs no disk.
void makeSparsePicture(const std::string &dir, long long size) {
    writeFile(pictureIn(dir), "");
    ASSERT_EQ(truncate((dir + "/crate1_diffuse.png").c_str(), size), 0) << strerror(errno);
}

// The largest file of an image llvmpipe holds, 16384² pixels of 4 bytes, and room for headers.
const long long LARGEST_IMAGE_FILE = (1LL << 30) + (64LL << 20);

struct FailureCase {
    const char *name;
    void (*prepare)(const std::string &dir); // changes a copy of the demo's data folder
    EnvList env;                             // on top of the shim that records boxes
    std::vector<std::string> stderrLines;    // each as the program passed it to SDL_Log
    const char *messageBox;                  // nullptr where none may appear
    std::vector<std::string> neverOpened;
    Platform platform = Platform::X11;
};

// A case on X11 by its name alone, elsewhere with its platform's after it.
std::string rowName(const FailureCase &c) {
    return c.platform == Platform::X11 ? c.name
                                       : std::string(c.name) + "On" + platformName(c.platform);
}

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << rowName(c);
}

const FailureCase FAILURES[] = {
    // As over ssh: no display at all, and no driver asked for. SDL would fall back to one
    // that shows nothing; the demo must not run unseen. (A valid runtime folder keeps
    // libwayland's own complaint about it out of the log.)
    {"NoDisplayAtAll",
     [](const std::string &) {},
     {{"DISPLAY", "<unset>"},
      {"WAYLAND_DISPLAY", "<unset>"},
      {"SDL_VIDEODRIVER", "<unset>"},
      {"XDG_RUNTIME_DIR", "/nonexistent"}},
     {withLibraryReason("SDL could not initialize! SDL_Error: ", "")},
     nullptr,
     {"Texture.vert"}},
    // Without a runtime folder (or with one that is no absolute path) libwayland could find
    // no socket, and would say so in a line of its own: Wayland is then not tried. A socket
    // named by its absolute path needs no runtime folder.
    {"NoDisplayNorRuntimeDir",
     [](const std::string &) {},
     {{"DISPLAY", "<unset>"},
      {"WAYLAND_DISPLAY", "<unset>"},
      {"SDL_VIDEODRIVER", "<unset>"},
      {"XDG_RUNTIME_DIR", "<unset>"}},
     {withLibraryReason("SDL could not initialize! SDL_Error: ", "")},
     nullptr,
     {"Texture.vert"}},
    {"NoDisplayRelativeRuntimeDir",
     [](const std::string &) {},
     {{"DISPLAY", "<unset>"},
      {"WAYLAND_DISPLAY", "<unset>"},
      {"SDL_VIDEODRIVER", "<unset>"},
      {"XDG_RUNTIME_DIR", "run/user"}},
     {withLibraryReason("SDL could not initialize! SDL_Error: ", "")},
     nullptr,
     {"Texture.vert"}},
    {"NoDisplayAbsoluteWaylandSocket",
     [](const std::string &) {},
     {{"DISPLAY", "<unset>"},
      {"WAYLAND_DISPLAY", "/nonexistent/wayland-0"},
      {"SDL_VIDEODRIVER", "<unset>"},
      {"XDG_RUNTIME_DIR", "<unset>"}},
     {withLibraryReason("SDL could not initialize! SDL_Error: ", "")},
     nullptr,
     {"Texture.vert"}},
    // On SDL3 (through sdl2-compat), which tries Wayland first.
    {"NoDisplay",
     [](const std::string &) {},
     {{"DISPLAY", "<unset>"}},
     {withLibraryReason("SDL could not initialize! SDL_Error: ", "")},
     nullptr,
     {"Texture.vert"},
     Platform::Sdl2Compat},
    {"WindowFails",
     [](const std::string &) {},
     {{"SDL_VIDEODRIVER", "dummy"}},
     {withLibraryReason("SDL could not create the window! SDL_Error: ", "")},
     "Couldn't create the main window.",
     {"Texture.vert"}},
    {"ContextFails",
     [](const std::string &) {},
     {{"TESSOLUME_TEST_FAIL_CONTEXT", "1"}},
     {"SDL could not create the OpenGL context! SDL_Error: context creation refused by the test"},
     "Couldn't create an OpenGL context.",
     {"Texture.vert"}},
    {"VertexShaderMissing",
     [](const std::string &dir) { unlink((dir + "/Texture.vert").c_str()); },
     {},
     {"Can't open file: Texture.vert", "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    {"FragmentShaderMissing",
     [](const std::string &dir) { unlink((dir + "/Texture.frag").c_str()); },
     {},
     {"Can't open file: Texture.frag", "Couldn't load fragment shader: Texture.frag"},
     nullptr,
     {"crate1_diffuse.png"}},
    {"VertexShaderIsADirectory",
     [](const std::string &dir) {
         unlink((dir + "/Texture.vert").c_str());
         mkdir((dir + "/Texture.vert").c_str(), 0755);
     },
     {},
     {"Can't read file: Texture.vert", "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    // Opening one for reading would wait for a writer that never comes.
    {"VertexShaderIsAFifo",
     [](const std::string &dir) {
         unlink((dir + "/Texture.vert").c_str());
         ASSERT_EQ(mkfifo((dir + "/Texture.vert").c_str(), 0644), 0) << strerror(errno);
     },
     {},
     {"Can't read file: Texture.vert", "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    {"NoMemoryForVertexSource",
     makeHugeVertexShader,
     {},
     {"Out of memory when reading file: Texture.vert", "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    {"VertexShaderDoesNotCompile",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", "#version 300 es\nvoid main() { nonsense }\n");
     },
     {},
     {"Compilation of shader Texture.vert failed:", DRIVER_LOG,
      "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    {"FragmentShaderDoesNotCompile",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.frag", "#version 300 es\nvoid main() { ) }\n");
     },
     {},
     {"Compilation of shader Texture.frag failed:", DRIVER_LOG,
      "Couldn't load fragment shader: Texture.frag"},
     nullptr,
     {"crate1_diffuse.png"}},
    {"CompileFailsWithAnEmptyLog",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", "#version 300 es\nvoid main() { nonsense }\n");
     },
     {{"TESSOLUME_TEST_EMPTY_INFO_LOG", "1"}},
     {"Compilation of shader Texture.vert failed:", "",
      "Couldn't load vertex shader: Texture.vert"},
     nullptr,
     {"Texture.frag", "crate1_diffuse.png"}},
    {"LinkFailsWithAnEmptyLog",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
         writeFile(dir + "/Texture.frag", FRAG_MISMATCHED_VARYING);
     },
     {{"TESSOLUME_TEST_EMPTY_INFO_LOG", "1"}},
     {"Linking shader failed (vert. shader: Texture.vert, frag. shader: Texture.frag", ""},
     nullptr,
     {"crate1_diffuse.png"}},
    {"ShadersDoNotLink",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
         writeFile(dir + "/Texture.frag", FRAG_MISMATCHED_VARYING);
     },
     {},
     {"Linking shader failed (vert. shader: Texture.vert, frag. shader: Texture.frag", DRIVER_LOG},
     nullptr,
     {"crate1_diffuse.png"}},
    // SDL's Wayland box is zenity's: where there is none, the box fails and the demo logs
    // its text instead.
    {"ImageMissingWithoutZenity",
     [](const std::string &dir) { unlink((dir + "/crate1_diffuse.png").c_str()); },
     {{"TESSOLUME_TEST_MSGBOX_LOG", "<unset>"}, {"PATH", "/nonexistent"}},
     {imageLoadFailed("Couldn't open crate1_diffuse.png"), "Couldn't load texture."},
     nullptr,
     {},
     Platform::Wayland},
    {"ImageIsAFolder",
     [](const std::string &dir) { ASSERT_EQ(mkdir(pictureIn(dir).c_str(), 0755), 0); },
     {},
     {imageRefused("it is a folder, not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageIsAFifoWithoutAWriter",
     makeFifo,
     {},
     {imageRefused("it is a pipe (FIFO), not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageIsAFifoWhoseWriterNeverCloses",
     makeFifoWithAWriter,
     {},
     {imageRefused("it is a pipe (FIFO), not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageIsASocket",
     makeSocket,
     {},
     {imageRefused("it is a socket, not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageLinksToDevZero",
     [](const std::string &dir) { ASSERT_EQ(symlink("/dev/zero", pictureIn(dir).c_str()), 0); },
     {},
     {imageRefused("it is a device, not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageLinksToDevUrandom",
     [](const std::string &dir) { ASSERT_EQ(symlink("/dev/urandom", pictureIn(dir).c_str()), 0); },
     {},
     {imageRefused("it is a device, not a file")},
     "Couldn't load texture.",
     {}},
    {"ImageIsASparseFileOfTwoGibibytes",
     [](const std::string &dir) { makeSparsePicture(dir, 2LL << 30); },
     {},
     {imageRefused("it is 2147483648 bytes, larger than any image file the driver could hold "
                   "(at most 1140850688)")},
     "Couldn't load texture.",
     {}},
    {"ImageIsOneByteLargerThanTheLargestImageFile",
     [](const std::string &dir) { makeSparsePicture(dir, LARGEST_IMAGE_FILE + 1); },
     {},
     {imageRefused("it is 1140850689 bytes, larger than any image file the driver could hold "
                   "(at most 1140850688)")},
     "Couldn't load texture.",
     {}},
    // The decoder's own faults, put in front of SDL_image's decode by the preload shim.
    {"DecoderCrashes",
     [](const std::string &) {},
     {{"TESSOLUME_TEST_DECODER", "crash"}},
     {imageRefused("the decoder crashed (signal 11)")},
     "Couldn't load texture.",
     {}},
    // A decode that computes for ever: the crate's declared size allows it the base time.
    {"DecoderRunsAway",
     [](const std::string &) {},
     {{"TESSOLUME_TEST_DECODER", "spin"}},
     {imageRefused("decoding took longer than 10 s of CPU time")},
     "Couldn't load texture.",
     {}},
    {"DecoderAsksForMoreThanItsBudget",
     [](const std::string &) {},
     {{"TESSOLUME_TEST_DECODER", "hog"}},
     {imageRefused("the decoder ran out of memory (it may take 3328 MiB)")},
     "Couldn't load texture.",
     {}},
    {"ImageUndecodable",
     [](const std::string &dir) { writeFile(dir + "/crate1_diffuse.png", "not a picture\n"); },
     {},
     {imageLoadFailed("Unsupported image format")},
     "Couldn't load texture.",
     {}},
    {"ImagePaletted",
     [](const std::string &dir) { saveImage(dir, 16, 16, SDL_PIXELFORMAT_INDEX8); },
     {},
     {"Can't load image crate1_diffuse.png; it isn't a 24/32-bit image"},
     "Couldn't load texture.",
     {}},
    {"ImageWiderThanMaxTextureSize",
     [](const std::string &dir) { saveImage(dir, 16385, 1, SDL_PIXELFORMAT_RGB24); },
     {},
     {"Creating texture crate1_diffuse.png failed, code 1281"},
     "Couldn't load texture.",
     {}},
    {"TimeUniformUnused",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
         writeFile(dir + "/Texture.frag", FRAG_WITHOUT_TIME);
     },
     {},
     {"ERROR: Couldn't get CurrentRealTime location."},
     nullptr,
     {}},
    {"SamplerUnused",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
         writeFile(dir + "/Texture.frag", FRAG_WITHOUT_SAMPLER);
     },
     {},
     {"ERROR: Couldn't get texSampler's location."},
     nullptr,
     {}},
    // A true ES 2.0 context rejects the ES 3.0 swizzle parameters; the error stays pending
    // until the vertex buffer's check reads it.
    {"SwizzleRejectedByEs2Context",
     [](const std::string &dir) {
         writeFile(dir + "/Texture.vert", VERT_ES2);
         writeFile(dir + "/Texture.frag", FRAG_ES2);
     },
     {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}},
     {"Creating VBO failed, code 1280"},
     nullptr,
     {}},
};

// The table, with the cases that differ only in their platform, one row a platform.
std::vector<FailureCase> failureCases() {
    std::vector<FailureCase> cases(std::begin(FAILURES), std::end(FAILURES));
    const std::vector<FailureCase> rows = platformRows<FailureCase>({
        {{"SdlInitFails",
          [](const std::string &) {},
          {{"SDL_VIDEODRIVER", "nonesuch"}},
          {withLibraryReason("SDL could not initialize! SDL_Error: ", "nonesuch not available")},
          nullptr,
          {"Texture.vert"}},
         {Platform::X11, Platform::Sdl2Compat}},
        {{"ImageMissing",
          [](const std::string &dir) { unlink((dir + "/crate1_diffuse.png").c_str()); },
          {},
          {imageLoadFailed("Couldn't open crate1_diffuse.png")},
          "Couldn't load texture.",
          {}},
         {Platform::X11, Platform::Sdl2Compat, Platform::Wayland}},
    });
    cases.insert(cases.end(), rows.begin(), rows.end());
    return cases;
}

class StartupFailure : public DemoTestWithParam<FailureCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

TEST_P(StartupFailure, LogsItsLinesShowsItsBoxAndExitsOne) {
    const FailureCase &c = GetParam();
    const std::string dir = makeDemoDir();
    c.prepare(dir);
    if (IsSkipped() || HasFailure()) {
        return;
    }
    const int watch = watchFolder(dir, IN_OPEN);
    ASSERT_GE(watch, 0);

    Demo demo = startDemo(dir, shimEnv(dir, c.env), c.platform);
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(exited) << "still running";
    EXPECT_EQ(demo.exitStatus, 1);
    EXPECT_TRUE(demoStdoutLines(demo).empty());
    expectLogLines(demoStderrLines(demo), c.stderrLines);
    const std::vector<std::string> boxes = recordedMessageBoxes(demo);
    if (c.messageBox) {
        const std::string flags = std::to_string(SDL_MESSAGEBOX_ERROR);
        EXPECT_EQ(boxes, std::vector<std::string>{flags + "|Error|" + c.messageBox + "|none"});
    } else {
        EXPECT_TRUE(boxes.empty()) << boxes.front();
    }
    const std::vector<std::string> opened = watchedFiles(watch);
    close(watch);
    for (const std::string &name : c.neverOpened) {
        EXPECT_EQ(std::count(opened.begin(), opened.end(), name), 0) << name << " was opened";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StartupFailure, testing::ValuesIn(failureCases()),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             return rowName(info.param);
                         });

// The real box, shown on the platform's screen and dismissed as a user would: a missing
// picture on each platform that shows one, and on Windows, whose C library measures files in
// 32 bits unless asked otherwise, files larger than any image the driver could hold, refused
// by their true sizes.
struct BoxCase {
    std::string name;
    Platform platform;
    long long sparsePictureSize; // a sparse picture of this size, or 0 for none at all
    std::string line;
};

void PrintTo(const BoxCase &c, std::ostream *os) {
    *os << c.name;
}

std::string refusedBySize(long long size) {
    return imageRefused("it is " + std::to_string(size) +
                        " bytes, larger than any image file the driver could hold (at most " +
                        std::to_string(LARGEST_IMAGE_FILE) + ")");
}

std::vector<BoxCase> boxCases() {
    std::vector<BoxCase> cases;
    for (Platform platform : platformsWith(ERROR_BOX)) {
        cases.push_back({platformName(platform), platform, 0,
                         imageLoadFailed("Couldn't open crate1_diffuse.png")});
    }
    cases.push_back(
        {"WindowsTwoGibibytes", Platform::Windows, 2LL << 30, refusedBySize(2LL << 30)});
    // 4 GiB and the crate's size: in 32 bits, the crate itself.
    cases.push_back({"WindowsFourGibibytesAndACrate", Platform::Windows, (4LL << 30) + 87713,
                     refusedBySize((4LL << 30) + 87713)});
    return cases;
}

class MessageBox : public DemoTestWithParam<BoxCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

TEST_P(MessageBox, TextureFailureShowsARealErrorBoxUntilDismissed) {
    const BoxCase &c = GetParam();
    const std::string dir = makeDemoDir();
    unlink(pictureIn(dir).c_str());
    if (c.sparsePictureSize > 0) {
        makeSparsePicture(dir, c.sparsePictureSize);
    }
#ifdef TESSOLUME_SANITIZE
    // SDL3's own leaks of the box it shows (see the file).
    Demo demo = startDemo(
        dir,
        {{"LSAN_OPTIONS", "suppressions=" TESSOLUME_LSAN_BOX_SUPPRESSIONS ":print_suppressions=0"}},
        c.platform);
#else
    Demo demo = startDemo(dir, {}, c.platform);
#endif
    WindowInfo box;
    const bool shown = waitForWindow(demo, "Error", &box);
    if (shown) {
        SDL_Delay(300);
        EXPECT_FALSE(waitForExit(demo, 0)) << "the box should wait for the user";
        pressReturnIn(demo, box);
    }
    const bool exited = waitForExit(demo);
    endDemo(demo);
    ASSERT_TRUE(shown) << "no window named Error";
    ASSERT_TRUE(exited) << "Return did not dismiss the box";
    EXPECT_EQ(demo.exitStatus, 1);
    expectLogLines(demoStderrLines(demo), {c.line});
}

INSTANTIATE_TEST_SUITE_P(Table, MessageBox, testing::ValuesIn(boxCases()),
                         [](const testing::TestParamInfo<BoxCase> &info) {
                             return info.param.name;
                         });

} // namespace
