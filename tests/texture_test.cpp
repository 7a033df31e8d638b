// texture_test: what the texture loader puts into GL, from surfaces and from decoded files,
// read back byte for byte from a real GLES context on SDL's offscreen driver.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "offscreen_gl.h"
#include "texture.h"

namespace {

// The colour every test image holds at (x, y), distinct in each channel and texel.
SDL_Color expectedTexel(int x, int y) {
    // Each channel is cast to Uint8, so it would wrap past 255 and could repeat; the images here,
    // at most 7 x 3 or 4 x 4, stay below that. Texel (1, 2) is 10 + 20 + 2 = 32 red, 161 green,
    // 237 blue and 61 alpha. A larger image needs smaller steps: green already reaches 280 at y =
    // 6.
    return {Uint8(10 + 20 * x + y), Uint8(100 + 30 * y + x), Uint8(250 - 7 * x - 3 * y),
            Uint8(40 + x + 10 * y)};
}

// Captures SDL_Log lines so that tests can compare them exactly.
void captureLog(void *userdata, int, SDL_LogPriority, const char *message) {
    // The user data is the fixture's log vector, registered in SetUp. Category and priority are
    // dropped, so tests compare only the text and its order.
    static_cast<std::vector<std::string> *>(userdata)->push_back(message);
}

// Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3), computed from gl_VertexID alone, so
// no vertex buffer is needed. The #version line must come first in the source, which is why the
// raw string has no line break before it.
const char *FETCH_VERT = R"(#version 300 es
void main() {
    // One triangle that covers the whole framebuffer.
    gl_Position = vec4(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID >> 1) * 4 - 1),
                       0.0, 1.0);
}
)";

// texelFetch reads one texel exactly, through the texture's swizzle, without filtering.
const char *FETCH_FRAG = R"(#version 300 es
precision highp float;
uniform highp sampler2D image;
out vec4 colour;
void main() {
    colour = texelFetch(image, ivec2(gl_FragCoord.xy), 0);
}
)";

// The check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value.
// After a failure the shader is still returned, and the link check in SetUpTestSuite then stops
// the setup.
GLuint compile(GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    EXPECT_EQ(ok, GL_TRUE) << "test shader failed to compile";
    return shader;
}

// The GL context and the drawing program are static and serve a whole suite, while the log belongs
// to one test: gtest builds a new fixture object for each, so it starts empty. Every instantiation
// of a derived fixture counts as a suite of its own and runs the suite setup again, overwriting
// both statics.
class TextureLoader : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        gl = createOffscreenGl(3);
        ASSERT_NE(gl.context, nullptr) << SDL_GetError();
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, FETCH_VERT));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, FETCH_FRAG));
        glLinkProgram(program);
        GLint linked = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
        ASSERT_EQ(linked, GL_TRUE);
    }

    static void TearDownTestSuite() {
        destroyOffscreenGl(gl);
    }

    void SetUp() override {
        // The previous output function must be fetched before ours is installed, or TearDown would
        // put captureLog back with a pointer to a log that dies with this test.
        SDL_LogGetOutputFunction(&previousOutput, &previousUserdata);
        SDL_LogSetOutputFunction(captureLog, &log);
        // GL can hold several error flags and hands out one per call, hence the loop. A flag left
        // over from an earlier test would otherwise fail the check at the end of readBack.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    void TearDown() override {
        SDL_LogSetOutputFunction(previousOutput, previousUserdata);
    }

    // The texture drawn into a width x height RGBA framebuffer, rows from the first image
    // row on.
    static std::vector<Uint8> readBack(GLuint texture, int width, int height) {
        // GLES can't read a texture's pixels directly, so the texture is drawn one texel to one
        // pixel and the framebuffer is read. Nothing is flipped: fragment row 0 fetches texel row
        // 0, and glReadPixels starts at that same row.
        GLuint colour = 0, framebuffer = 0;
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        glViewport(0, 0, width, height);
        glUseProgram(program);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture);
        glUniform1i(glGetUniformLocation(program, "image"), 0);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        std::vector<Uint8> pixels(size_t(width) * height * 4);
        // With an alignment of 1 the rows follow one another without padding, as the size of the
        // vector assumes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &colour);
        // An error flag stays set until it is read, so this one check covers all the calls above.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixels;
    }

    static OffscreenGl gl;
    static GLuint program;
    std::vector<std::string> log;
    SDL_LogOutputFunction previousOutput = nullptr;
    void *previousUserdata = nullptr;
};

OffscreenGl TextureLoader::gl;
GLuint TextureLoader::program = 0;

// A surface of `format` holding expectedTexel everywhere.
SDL_Surface *makeImage(Uint32 format, int width, int height) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, format);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const SDL_Color c = expectedTexel(x, y);
            const SDL_Rect texel = {x, y, 1, 1};
            // SDL_MapRGBA packs the colour into the surface's own layout and drops alpha where the
            // format has none. SDL_FillRect writes the value without blending. Formats with fewer
            // than 8 bits a channel lose precision here, so they suit only the refusal tests,
            // which never compare texels.
            SDL_FillRect(image, &texel, SDL_MapRGBA(image->format, c.r, c.g, c.b, c.a));
        }
    }
    return image;
}

// GL can only round a row up to a multiple of 1, 2, 4 or 8 bytes. A row of three 24-bit texels
// holds 9 bytes: Sdl makes it 12 apart, Tight 9 and Eight 16.
enum class Pitch {
    Sdl,       // SDL's own: rows padded to 4 bytes
    Tight,     // no padding at all
    Irregular, // padding no unpack alignment expresses
    Eight,     // padding that only an alignment of 8 expresses
};

struct ImageCase {
    const char *name;
    Uint32 format;
    int width, height;
    Pitch pitch;
};

// gtest finds this overload by argument type and prints the case's name instead of the struct's
// raw bytes.
void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << c.name;
}

// The same pixels as `image`, in caller-owned memory with rows `pitch` bytes apart.
SDL_Surface *withPitch(const SDL_Surface *image, int pitch, std::vector<Uint8> *memory) {
    const int rowBytes = image->w * image->format->BytesPerPixel;
    // The padding is filled with 0xEE so that a loader which takes it for pixels produces visibly
    // wrong texels. The pitch must be at least rowBytes, or the rows copied below would overlap.
    memory->assign(size_t(pitch) * image->h, 0xEE);
    for (int y = 0; y < image->h; ++y) {
        memcpy(memory->data() + y * pitch,
               static_cast<const Uint8 *>(image->pixels) + y * image->pitch, rowBytes);
    }
    // SDL neither copies nor frees this memory, so the vector must outlive the surface and must
    // not be resized while the surface is in use.
    return SDL_CreateRGBSurfaceWithFormatFrom(memory->data(), image->w, image->h, 32, pitch,
                                              image->format->format);
}

// Checks a read-back texture texel by texel against expectedTexel, with an alpha of 255
// where the image had none.
void expectTexels(const std::vector<Uint8> &pixels, int width, int height, bool hasAlpha) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const SDL_Color want = expectedTexel(x, y);
            // The read-back is tightly packed with 4 bytes a texel: in an image 5 wide, texel (2,
            // 1) starts at (1 * 5 + 2) * 4 = 28.
            const Uint8 *got = &pixels[(size_t(y) * width + x) * 4];
            // Comparing vectors of int makes gtest print the channels as numbers. The ASSERT
            // leaves only this function, at the first wrong texel; the calling test goes on to its
            // clean-up.
            ASSERT_EQ(std::vector<int>(got, got + 4),
                      (std::vector<int>{want.r, want.g, want.b, hasAlpha ? want.a : 255}))
                << "texel (" << x << ", " << y << ")";
        }
    }
}

class UploadedImage : public TextureLoader, public testing::WithParamInterface<ImageCase> {};

TEST_P(UploadedImage, ReadsBackExactlyWithDefaultStateRestored) {
    const ImageCase &c = GetParam();
    SDL_Surface *image = makeImage(c.format, c.width, c.height);
    ASSERT_NE(image, nullptr) << SDL_GetError();
    const int rowBytes = c.width * image->format->BytesPerPixel;
    std::vector<Uint8> memory;
    // Either the image itself or a second surface over `memory`; the pointer comparison at the end
    // of the test decides whether there is a second one to free.
    SDL_Surface *source = image;
    if (c.pitch == Pitch::Tight) {
        source = withPitch(image, rowBytes, &memory);
    } else if (c.pitch == Pitch::Irregular) {
        // Five 24-bit texels take 15 bytes, which GL's alignments can stretch to 15 or 16, never
        // to the 20 used here.
        source = withPitch(image, rowBytes + 5, &memory);
    } else if (c.pitch == Pitch::Eight) {
        // Three 24-bit texels take 9 bytes, rounded up to 16. An alignment of 4 would give 12, so
        // the assertion holds; a row of 12 bytes would give 16 as well, but one of 15 would give
        // 16 both ways and prove nothing.
        source = withPitch(image, (rowBytes + 7) / 8 * 8, &memory);
        ASSERT_NE(source->pitch, (rowBytes + 3) / 4 * 4) << "the case must need more than 4";
    }
    ASSERT_NE(source, nullptr) << SDL_GetError();

    const GLuint texture = createTextureFromSurface(source, c.name);
    ASSERT_NE(texture, 0u);
    EXPECT_TRUE(log.empty()) << log.front();
    // These queries must come before readBack, which binds the texture itself and would make the
    // binding check pass whatever the loader had left. An alignment of 4 is GL's default.
    GLint bound = 0, alignment = 0, magFilter = 0, minFilter = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(GLuint(bound), texture);
    EXPECT_EQ(alignment, 4);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(minFilter, GL_LINEAR);

    expectTexels(readBack(texture, c.width, c.height), c.width, c.height,
                 image->format->Amask != 0);
    destroyTexture(texture);
    if (source != image) {
        SDL_FreeSurface(source);
    }
    SDL_FreeSurface(image);
}

// At 24 bits, the width of 4 fills its 12-byte rows exactly, while widths 1, 3 and 7 leave SDL to
// pad 3, 9 and 21 bytes to 4, 12 and 24. On a little-endian CPU, Argb8888 and Bgra32 are the same
// layout. The names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Formats, UploadedImage,
    testing::Values(ImageCase{"Rgb24", SDL_PIXELFORMAT_RGB24, 4, 4, Pitch::Sdl},
                    ImageCase{"Bgr24", SDL_PIXELFORMAT_BGR24, 4, 4, Pitch::Sdl},
                    ImageCase{"Rgba32", SDL_PIXELFORMAT_RGBA32, 4, 4, Pitch::Sdl},
                    ImageCase{"Argb8888", SDL_PIXELFORMAT_ARGB8888, 4, 4, Pitch::Sdl},
                    ImageCase{"Bgra32", SDL_PIXELFORMAT_BGRA32, 4, 4, Pitch::Sdl},
                    ImageCase{"OneByOne", SDL_PIXELFORMAT_RGB24, 1, 1, Pitch::Sdl},
                    ImageCase{"Rgb24ThreeByThree", SDL_PIXELFORMAT_RGB24, 3, 3, Pitch::Sdl},
                    ImageCase{"Bgr24SevenByThree", SDL_PIXELFORMAT_BGR24, 7, 3, Pitch::Sdl}),
    [](const testing::TestParamInfo<ImageCase> &info) { return info.param.name; });

// The tight rows of more than one texel are 9, 15 and 21 bytes long: read with the default
// alignment of 4, their second row would start too late, at byte 12 instead of 9 for the first
// case.
INSTANTIATE_TEST_SUITE_P(
    Pitches, UploadedImage,
    testing::Values(
        ImageCase{"Rgb24ThreeByThreeTight", SDL_PIXELFORMAT_RGB24, 3, 3, Pitch::Tight},
        ImageCase{"Bgr24FiveByTwoTight", SDL_PIXELFORMAT_BGR24, 5, 2, Pitch::Tight},
        ImageCase{"Rgb24SevenByThreeTight", SDL_PIXELFORMAT_RGB24, 7, 3, Pitch::Tight},
        ImageCase{"Rgb24OneByOneTight", SDL_PIXELFORMAT_RGB24, 1, 1, Pitch::Tight},
        ImageCase{"Rgb24ThreeByTwoEight", SDL_PIXELFORMAT_RGB24, 3, 2, Pitch::Eight},
        ImageCase{"Rgb24FiveByTwoIrregular", SDL_PIXELFORMAT_RGB24, 5, 2, Pitch::Irregular},
        ImageCase{"Rgba32ThreeByThreeIrregular", SDL_PIXELFORMAT_RGBA32, 3, 3, Pitch::Irregular}),
    [](const testing::TestParamInfo<ImageCase> &info) { return info.param.name; });

// Image files as the demo meets them: decoded by SDL_image (with libpng for PNG) on this
// CPU, in the pixel format it chooses here, then uploaded.
struct FileCase {
    const char *name;
    Uint32 savedFormat;   // the surface written to the file
    bool asBmp;           // BMP keeps 24-bit pixels in blue, green, red order
    Uint32 decodedFormat; // what SDL_image makes of the file again
};

void PrintTo(const FileCase &c, std::ostream *os) {
    *os << c.name;
}

class DecodedImage : public TextureLoader, public testing::WithParamInterface<FileCase> {};

TEST_P(DecodedImage, ReadsBackExactly) {
    const FileCase &c = GetParam();
    const int width = 5, height = 3;
    SDL_Surface *image = makeImage(c.savedFormat, width, height);
    ASSERT_NE(image, nullptr) << SDL_GetError();
    // Read now because the surface is freed before the texels are compared.
    const bool hasAlpha = image->format->Amask != 0;
    // The case name and process id keep runs that share a temporary folder from overwriting each
    // other's files.
    const std::string path = testing::TempDir() + "tessolume-" + c.name + "-" +
                             std::to_string(getpid()) + (c.asBmp ? ".bmp" : ".png");
    ASSERT_EQ(c.asBmp ? SDL_SaveBMP(image, path.c_str()) : IMG_SavePNG(image, path.c_str()), 0)
        << SDL_GetError();
    SDL_FreeSurface(image);
    SDL_Surface *decoded = IMG_Load(path.c_str());
    ASSERT_NE(decoded, nullptr) << IMG_GetError();
    // The file is decoded once here just to check its format; loadTexture is then given the path,
    // not this surface. One side is a std::string so that the names are compared by content, not
    // by pointer.
    EXPECT_EQ(SDL_GetPixelFormatName(decoded->format->format),
              std::string(SDL_GetPixelFormatName(c.decodedFormat)))
        << "the fixture doesn't exercise the format it is meant to";
    SDL_FreeSurface(decoded);

    const GLuint texture = loadTexture(path.c_str());
    // Removed before the result is asserted, so a failed load leaves no file behind.
    unlink(path.c_str());
    ASSERT_NE(texture, 0u) << (log.empty() ? "" : log.front());
    EXPECT_TRUE(log.empty()) << log.front();
    expectTexels(readBack(texture, width, height), width, height, hasAlpha);
    destroyTexture(texture);
}

// The BMP case starts from red-first pixels and comes back blue-first, so it reads back correctly
// only if the channel order is put right on the way into GL.
INSTANTIATE_TEST_SUITE_P(
    Files, DecodedImage,
    testing::Values(FileCase{"Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
                    FileCase{"Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
                    FileCase{"Bgr24Bmp", SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_BGR24}),
    [](const testing::TestParamInfo<FileCase> &info) { return info.param.name; });

struct RefusedCase {
    const char *name;
    Uint32 format;
    std::vector<std::string> logLines;
};

void PrintTo(const RefusedCase &c, std::ostream *os) {
    *os << c.name;
}

class RefusedImage : public TextureLoader, public testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedImage, LogsWhyAndLeavesNoTexture) {
    const RefusedCase &c = GetParam();
    SDL_Surface *image = makeImage(c.format, 3, 2);
    ASSERT_NE(image, nullptr) << SDL_GetError();
    GLuint before = 0;
    // This name must be taken just before the loader runs, since the check below relies on the
    // loader's being the next one.
    glGenTextures(1, &before);
    EXPECT_EQ(createTextureFromSurface(image, c.name), 0u);
    // The whole vector is compared, so a missing, extra or reordered line fails too.
    EXPECT_EQ(log, c.logLines);
    // Names are handed out in order, so a texture the loader kept would have the next one.
    EXPECT_EQ(glIsTexture(before + 1), GL_FALSE) << "the refused texture was not deleted";
    glDeleteTextures(1, &before);
    SDL_FreeSurface(image);
}

// SDL's RGB888 has 4 bytes a pixel but no alpha, hence the zero mask. Argb2101010 expects a line
// for each of its four masks, in the order red, green, blue, alpha, so the loader must not stop at
// the first bad one. Rgb565 has 16 bits a pixel and is refused with a single line, with no mask
// reported.
INSTANTIATE_TEST_SUITE_P(
    Formats, RefusedImage,
    testing::Values(RefusedCase{"Xrgb8888",
                                SDL_PIXELFORMAT_RGB888,
                                {"Unrecognized colour channel mask 0x00000000",
                                 "Couldn't set up swizzling for texture Xrgb8888"}},
                    RefusedCase{"Argb2101010",
                                SDL_PIXELFORMAT_ARGB2101010,
                                {"Unrecognized colour channel mask 0x3FF00000",
                                 "Unrecognized colour channel mask 0x000FFC00",
                                 "Unrecognized colour channel mask 0x000003FF",
                                 "Unrecognized colour channel mask 0xC0000000",
                                 "Couldn't set up swizzling for texture Argb2101010"}},
                    RefusedCase{"Rgb565",
                                SDL_PIXELFORMAT_RGB565,
                                {"Can't load image Rgb565; it isn't a 24/32-bit image"}}),
    [](const testing::TestParamInfo<RefusedCase> &info) { return info.param.name; });

} // namespace
