// picture_test: what the demo puts on screen, checked with a quadrant texture.
#include <SDL_image.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "harness.h"

namespace {

// Colours of the image's quadrants, in reading order of the image file.
const Rgb TOP_LEFT = {255, 0, 0};
const Rgb TOP_RIGHT = {0, 255, 0};
const Rgb BOTTOM_LEFT = {0, 0, 255};
const Rgb BOTTOM_RIGHT = {255, 255, 0};

// An 8x8 picture of four single-coloured 4x4 quadrants in `format`.
SDL_Surface *makeQuadrantImage(Uint32 format) {
    SDL_Surface *image = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, format);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const Rgb c =
                y < 4 ? (x < 4 ? TOP_LEFT : TOP_RIGHT) : (x < 4 ? BOTTOM_LEFT : BOTTOM_RIGHT);
            const SDL_Rect texel = {x, y, 1, 1};
            SDL_FillRect(image, &texel,
                         SDL_MapRGBA(image->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), 255));
        }
    }
    return image;
}

struct ImageCase {
    Platform platform;
    const char *name;
    Uint32 savedFormat;   // the surface written to the file
    bool asBmp;           // BMP keeps 24-bit pixels in blue, green, red order
    Uint32 decodedFormat; // what SDL_image makes of the file again
};

void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << platformName(c.platform) << c.name;
}

class QuadrantPicture : public testing::TestWithParam<ImageCase> {};

TEST_P(QuadrantPicture, FillsTheMiddleNinetyPercentWithEachQuadrantInItsCorner) {
    const ImageCase &c = GetParam();
    SKIP_UNLESS_AVAILABLE(c.platform);
    const std::string dir = makeWorkDir();
    writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
    writeFile(dir + "/Texture.frag", PASS_THROUGH_FRAG);
    const std::string image = dir + "/crate1_diffuse.png";
    SDL_Surface *surface = makeQuadrantImage(c.savedFormat);
    ASSERT_EQ(c.asBmp ? SDL_SaveBMP(surface, image.c_str()) : IMG_SavePNG(surface, image.c_str()),
              0);
    SDL_FreeSurface(surface);
    SDL_Surface *decoded = IMG_Load(image.c_str());
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(SDL_GetPixelFormatName(decoded->format->format),
              std::string(SDL_GetPixelFormatName(c.decodedFormat)))
        << "the fixture doesn't exercise the format it is meant to";
    SDL_FreeSurface(decoded);

    Demo demo = startDemo(dir, {}, c.platform);
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
    ASSERT_TRUE(waitForFirstFrame(demo)) << "no frame drawn";
    movePointer(demo, window.x + 1, window.y + 1);
    ASSERT_GT(waitForIdle(demo), 0u) << "the demo did not settle";
    SDL_Surface *shot = screenshotWindow(demo, window);
    endDemo(demo);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->w, 640);
    ASSERT_EQ(shot->h, 480);

    // The quad spans pixels 32..607 across and rows 24..455 down (5 % margins). On Wayland
    // the margins have the framebuffer's alpha of 0 in weston's screenshot (the screen
    // shows them black); their colour is black either way.
    const Rgb black = {0, 0, 0};
    for (int y : {24, 240, 455}) {
        EXPECT_EQ(pixelAt(shot, 31, y), black) << "left margin, row " << y;
        EXPECT_NE(pixelAt(shot, 32, y), black) << "left edge, row " << y;
        EXPECT_NE(pixelAt(shot, 607, y), black) << "right edge, row " << y;
        EXPECT_EQ(pixelAt(shot, 608, y), black) << "right margin, row " << y;
    }
    for (int x : {32, 320, 607}) {
        EXPECT_EQ(pixelAt(shot, x, 23), black) << "top margin, column " << x;
        EXPECT_NE(pixelAt(shot, x, 24), black) << "top edge, column " << x;
        EXPECT_NE(pixelAt(shot, x, 455), black) << "bottom edge, column " << x;
        EXPECT_EQ(pixelAt(shot, x, 456), black) << "bottom margin, column " << x;
    }
    // Texel centres a quarter of the way in from each side sample one colour exactly.
    // Screen rows run downwards, so the image's first rows show at the bottom.
    const int left = 32 + 576 / 4, right = 32 + 576 * 3 / 4;
    const int top = 24 + 432 / 4, bottom = 24 + 432 * 3 / 4;
    EXPECT_EQ(toString(pixelAt(shot, left, bottom)), toString(TOP_LEFT));
    EXPECT_EQ(toString(pixelAt(shot, right, bottom)), toString(TOP_RIGHT));
    EXPECT_EQ(toString(pixelAt(shot, left, top)), toString(BOTTOM_LEFT));
    EXPECT_EQ(toString(pixelAt(shot, right, top)), toString(BOTTOM_RIGHT));
    SDL_FreeSurface(shot);
}

const ImageCase IMAGE_CASES[] = {
    {Platform::X11, "Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
    {Platform::X11, "Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
    {Platform::X11, "Bgr24Bmp", SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_BGR24},
    {Platform::Wayland, "Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
    {Platform::Wayland, "Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
    {Platform::XWayland, "Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
    {Platform::S390x, "Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
    {Platform::S390x, "Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
    {Platform::S390x, "Bgr24Bmp", SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_BGR24},
};

INSTANTIATE_TEST_SUITE_P(ImageFormats, QuadrantPicture, testing::ValuesIn(IMAGE_CASES),
                         [](const testing::TestParamInfo<ImageCase> &info) {
                             return std::string(platformName(info.param.platform)) +
                                    info.param.name;
                         });

// The shipped crate on `platform` once it has drawn exactly `frames` frames (the band of
// light moves with the count), as the platform's screen shows it.
SDL_Surface *crateAfterFrames(Platform platform, size_t frames) {
    Demo demo = startDemo(makeDemoDir(), {}, platform);
    WindowInfo window;
    if (!waitForWindow(demo, "Tessolume", &window) || !waitForFirstFrame(demo)) {
        ADD_FAILURE() << "no frame drawn on " << platformName(platform);
        return nullptr;
    }
    size_t lines = waitForIdle(demo);
    // In the window's corner, where weston draws the pointer into its screenshots.
    for (int step = 0; lines > 0 && lines < frames; ++step) {
        movePointer(demo, window.x + 1 + step % 2, window.y + 1);
        lines = waitForIdle(demo);
    }
    if (lines != frames) {
        ADD_FAILURE() << platformName(platform) << ": " << lines << " frames, not " << frames;
        return nullptr;
    }
    return screenshotWindow(demo, window);
}

struct CrateCase {
    Platform platform;
    int tolerance; // the largest difference in any channel of any pixel
};

void PrintTo(const CrateCase &c, std::ostream *os) {
    *os << platformName(c.platform);
}

class ShippedCrate : public testing::TestWithParam<CrateCase> {};

TEST_P(ShippedCrate, LooksAsOnX11) {
    const Platform platform = GetParam().platform;
    SKIP_UNLESS_AVAILABLE(platform);
    const size_t frames = 30;
    SDL_Surface *onX11 = crateAfterFrames(Platform::X11, frames);
    SDL_Surface *here = crateAfterFrames(platform, frames);
    ASSERT_NE(onX11, nullptr);
    ASSERT_NE(here, nullptr);
    ASSERT_EQ(here->w, onX11->w);
    ASSERT_EQ(here->h, onX11->h);
    int worst = 0, worstX = 0, worstY = 0;
    for (int y = 0; y < here->h; ++y) {
        for (int x = 0; x < here->w; ++x) {
            if (x < 32 && y < 32) {
                continue; // the pointer's image on weston's screen
            }
            const Rgb a = pixelAt(onX11, x, y), b = pixelAt(here, x, y);
            const int off = std::max({abs(a.r - b.r), abs(a.g - b.g), abs(a.b - b.b)});
            if (off > worst) {
                worst = off, worstX = x, worstY = y;
            }
        }
    }
    RecordProperty("largest_channel_difference", worst);
    // The test command that runs a platform can ask for both pictures, to show them.
    if (const char *keep = getenv("TESSOLUME_SCREENSHOT_DIR")) {
        const std::string dir = keep;
        EXPECT_EQ(IMG_SavePNG(onX11, (dir + "/crate-on-X11.png").c_str()), 0);
        EXPECT_EQ(IMG_SavePNG(here, (dir + "/crate-on-" + platformName(platform) + ".png").c_str()),
                  0);
    }
    EXPECT_LE(worst, GetParam().tolerance) << "at (" << worstX << ", " << worstY << "): X11 "
                                           << toString(pixelAt(onX11, worstX, worstY)) << ", here "
                                           << toString(pixelAt(here, worstX, worstY));
    SDL_FreeSurface(onX11);
    SDL_FreeSurface(here);
}

// Under weston the same build draws on the same CPU. On s390x llvmpipe generates other
// code (128-bit vectors, the CPU's own rounding) and the lit crate differs by up to 3 in
// places; channels read in the wrong byte order would differ by tens.
const CrateCase CRATE_CASES[] = {
    {Platform::Wayland, 2},
    {Platform::XWayland, 2},
    {Platform::S390x, 6},
};

INSTANTIATE_TEST_SUITE_P(Platforms, ShippedCrate, testing::ValuesIn(CRATE_CASES),
                         [](const testing::TestParamInfo<CrateCase> &info) {
                             return platformName(info.param.platform);
                         });

} // namespace
