// picture_test: what the demo puts on screen, checked with a quadrant texture.
#include <SDL_image.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "harness.h"
#include "quadrants.h"

namespace {

// The picture the demo should show of the quadrant image: black margins of 5 % (32 pixels
// across, 24 down) and each quadrant in its corner, the image's first rows at the bottom.
// The tests read its texel centres; between them the driver's filtering may blend.
SDL_Surface *expectedQuadrantPicture() {
    SDL_Surface *picture = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 24, SDL_PIXELFORMAT_RGB24);
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 0, 0, 0));
    const struct {
        SDL_Rect area;
        Rgb colour;
    } quadrants[] = {
        {{32, 24, 288, 216}, QUADRANT_BOTTOM_LEFT},
        {{320, 24, 288, 216}, QUADRANT_BOTTOM_RIGHT},
        {{32, 240, 288, 216}, QUADRANT_TOP_LEFT},
        {{320, 240, 288, 216}, QUADRANT_TOP_RIGHT},
    };
    for (const auto &q : quadrants) {
        SDL_FillRect(
            picture, &q.area,
            SDL_MapRGB(picture->format, Uint8(q.colour.r), Uint8(q.colour.g), Uint8(q.colour.b)));
    }
    return picture;
}

struct ImageCase {
    Platform platform;
    QuadrantFormat format;
};

void PrintTo(const ImageCase &c, std::ostream *os) {
    *os << platformName(c.platform) << c.format.name;
}

// Every image format on every platform whose row has the quadrant pictures.
std::vector<ImageCase> imageCases() {
    std::vector<ImageCase> cases;
    for (Platform platform : platformsWith(QUADRANTS)) {
        for (const QuadrantFormat &format : QUADRANT_FORMATS) {
            cases.push_back({platform, format});
        }
    }
    return cases;
}

class QuadrantPicture : public DemoTestWithParam<ImageCase> {
    Platform platform() const override {
        return GetParam().platform;
    }
};

TEST_P(QuadrantPicture, FillsTheMiddleNinetyPercentWithEachQuadrantInItsCorner) {
    const QuadrantFormat &c = GetParam().format;
    const std::string dir = makeWorkDir();
    writeFile(dir + "/Texture.vert", PASS_THROUGH_VERT);
    writeFile(dir + "/Texture.frag", PASS_THROUGH_FRAG);
    const std::string image = dir + "/crate1_diffuse.png";
    ASSERT_TRUE(writeQuadrantPicture(c, 8, image)) << SDL_GetError();
    SDL_Surface *decoded = IMG_Load(image.c_str());
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(SDL_GetPixelFormatName(decoded->format->format),
              std::string(SDL_GetPixelFormatName(c.decodedFormat)))
        << "the fixture doesn't exercise the format it is meant to";
    SDL_FreeSurface(decoded);

    Demo demo = startDemo(dir, {}, GetParam().platform);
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
    EXPECT_EQ(toString(pixelAt(shot, left, bottom)), toString(QUADRANT_TOP_LEFT));
    EXPECT_EQ(toString(pixelAt(shot, right, bottom)), toString(QUADRANT_TOP_RIGHT));
    EXPECT_EQ(toString(pixelAt(shot, left, top)), toString(QUADRANT_BOTTOM_LEFT));
    EXPECT_EQ(toString(pixelAt(shot, right, top)), toString(QUADRANT_BOTTOM_RIGHT));
    if (HasFailure()) {
        SDL_Surface *expected = expectedQuadrantPicture();
        ADD_FAILURE() << keepPictures("quadrants", shot, expected);
        SDL_FreeSurface(expected);
    }
    SDL_FreeSurface(shot);
}

INSTANTIATE_TEST_SUITE_P(ImageFormats, QuadrantPicture, testing::ValuesIn(imageCases()),
                         [](const testing::TestParamInfo<ImageCase> &info) {
                             return std::string(platformName(info.param.platform)) +
                                    info.param.format.name;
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

class ShippedCrate : public DemoTestWithParam<Platform> {
    Platform platform() const override {
        return GetParam();
    }
    // X11's crate is the reference.
    void SetUp() override {
        DemoTest::SetUp();
        if (!stopped()) {
            requirePlatform(Platform::X11, "no reference: ");
        }
    }
};

TEST_P(ShippedCrate, LooksAsOnX11) {
    const Platform platform = GetParam();
    // The largest difference in any channel of any pixel.
    const int tolerance = platformRow(platform).crateTolerance;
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
    if (!valueOf(SCREENSHOT_DIR).empty()) {
        const std::string dir = valueOf(SCREENSHOT_DIR);
        EXPECT_EQ(IMG_SavePNG(onX11, (dir + "/crate-on-X11.png").c_str()), 0);
        EXPECT_EQ(IMG_SavePNG(here, (dir + "/crate-on-" + platformName(platform) + ".png").c_str()),
                  0);
    }
    EXPECT_LE(worst, tolerance) << "at (" << worstX << ", " << worstY << "): X11 "
                                << toString(pixelAt(onX11, worstX, worstY)) << ", here "
                                << toString(pixelAt(here, worstX, worstY)) << "; "
                                << (worst > tolerance ? keepPictures("crate", here, onX11) : "");
    SDL_FreeSurface(onX11);
    SDL_FreeSurface(here);
}

INSTANTIATE_TEST_SUITE_P(Platforms, ShippedCrate, testing::ValuesIn(platformsWith(CRATE)),
                         [](const testing::TestParamInfo<Platform> &info) {
                             return platformName(info.param);
                         });

} // namespace
