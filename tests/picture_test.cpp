// picture_test: what the demo puts on screen, checked with a quadrant texture.
#include <SDL_image.h>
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
    const char *name;
    Uint32 savedFormat;   // the surface written to the file
    bool asBmp;           // BMP keeps 24-bit pixels in blue, green, red order
    Uint32 decodedFormat; // what SDL_image makes of the file again
};

void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << c.name;
}

class QuadrantPicture : public testing::TestWithParam<ImageCase> {};

TEST_P(QuadrantPicture, FillsTheMiddleNinetyPercentWithEachQuadrantInItsCorner) {
    const ImageCase &c = GetParam();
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

    Demo demo = startDemo(dir);
    WindowInfo window;
    ASSERT_TRUE(waitForWindow(demo, "Tessolume", &window)) << "no window named Tessolume";
    ASSERT_TRUE(waitForFirstFrame(demo)) << "no frame drawn";
    movePointer(window.x + 1, window.y + 1);
    ASSERT_GT(waitForIdle(demo), 0u) << "the demo did not settle";
    SDL_Surface *shot = screenshotWindow(window);
    endDemo(demo);
    ASSERT_NE(shot, nullptr);
    ASSERT_EQ(shot->w, 640);
    ASSERT_EQ(shot->h, 480);

    // The quad spans pixels 32..607 across and rows 24..455 down (5 % margins).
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

INSTANTIATE_TEST_SUITE_P(
    ImageFormats, QuadrantPicture,
    testing::Values(ImageCase{"Rgb24Png", SDL_PIXELFORMAT_RGB24, false, SDL_PIXELFORMAT_RGB24},
                    ImageCase{"Rgba32Png", SDL_PIXELFORMAT_RGBA32, false, SDL_PIXELFORMAT_RGBA32},
                    ImageCase{"Bgr24Bmp", SDL_PIXELFORMAT_RGB24, true, SDL_PIXELFORMAT_BGR24}),
    [](const testing::TestParamInfo<ImageCase> &info) { return info.param.name; });

} // namespace
