// format_test: the size each real file's header declares, read before anything decodes it, is
// the size SDL_image decodes, for every format the header reader knows. The files are in
// tests/formats/, written by real encoders (see make-formats.sh there), so a change in the order
// in which SDL_image tries its readers, or in what a reader makes of a header, fails a row.
#include <SDL.h>
#include <SDL_image.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "image/header.h"

namespace {

struct FormatFile {
    const char *name;  // in tests/formats/
    int width, height; // what its encoder was given
};

void PrintTo(const FormatFile &file, std::ostream *os) {
    *os << file.name;
}

const FormatFile FORMAT_FILES[] = {
    {"bmp-windows.bmp", 5, 3},
    {"bmp-os2.bmp", 7, 2},
    {"bmp-v5.bmp", 3, 5},
    {"icon-icotool.ico", 5, 3},
    {"icon-imagemagick.ico", 7, 2},
    {"cursor-icotool.cur", 3, 5},
    {"jpeg-baseline.jpg", 5, 3},
    {"jpeg-progressive.jpg", 3, 5},
    {"jpeg-imagemagick.jpg", 9, 4},
    // The decoder rounds an IFF picture's width up to a multiple of 16.
    {"ilbm-planar.lbm", 16, 3},
    {"ilbm-24bit.lbm", 16, 11},
    {"iff-pbm.lbm", 16, 3},
    {"pcx-paletted.pcx", 5, 3},
    {"pcx-24bit.pcx", 3, 5},
    {"png-plain.png", 5, 3},
    {"png-interlaced.png", 7, 2},
    {"png-imagemagick.png", 9, 4},
    {"pnm-plain.pbm", 5, 3},
    {"pnm-plain.pgm", 7, 2},
    {"pnm-plain.ppm", 3, 5},
    {"pnm-raw.pbm", 9, 4},
    {"pnm-raw.pgm", 6, 11},
    {"pnm-raw.ppm", 5, 3},
    {"svg-pixels.svg", 5, 3},
    {"svg-points.svg", 8, 4}, // 6 by 3 points at 96 dots an inch
    {"svg-viewbox.svg", 3, 7},
    {"tiff-little.tif", 5, 3},
    {"tiff-big.tif", 5, 3},
    {"tiff-lzw.tif", 3, 5},
    {"xv-thumbnail.xv", 9, 4},
    {"webp-lossy.webp", 5, 3},
    {"webp-lossless.webp", 3, 5},
    {"webp-extended.webp", 7, 2},
    {"qoi-rgb.qoi", 5, 3},
    {"tga-plain.tga", 5, 3},
    {"tga-rle.tga", 3, 5},
};

std::vector<unsigned char> fileBytes(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class FormatFileSize : public testing::TestWithParam<FormatFile> {};

TEST_P(FormatFileSize, DeclaredByItsHeaderIsTheSizeSdlImageDecodes) {
    const FormatFile &file = GetParam();
    const std::string path = std::string(TESSOLUME_FORMATS_DIR "/") + file.name;
    const std::vector<unsigned char> bytes = fileBytes(path);
    ASSERT_FALSE(bytes.empty()) << "cannot read " << path;
    // As the loader does: the type SDL_image is told is the name's extension.
    const std::string type = path.substr(path.rfind('.') + 1);
    long long width = -1, height = -1;
    ASSERT_TRUE(declaredImageSize(bytes.data(), bytes.size(), type.c_str(), &width, &height))
        << "no size read from its header";
    SDL_Surface *decoded = IMG_Load(path.c_str());
    ASSERT_NE(decoded, nullptr) << IMG_GetError();
    EXPECT_EQ(width, decoded->w);
    EXPECT_EQ(height, decoded->h);
    EXPECT_EQ(decoded->w, file.width) << "not the size the file was made with";
    EXPECT_EQ(decoded->h, file.height) << "not the size the file was made with";
    SDL_FreeSurface(decoded);
}

// Row names from the file's: letters and digits only.
std::string rowName(const testing::TestParamInfo<FormatFile> &info) {
    std::string name;
    bool capital = true;
    for (const char *c = info.param.name; *c; ++c) {
        if (*c == '-' || *c == '.') {
            capital = true;
        } else {
            name += capital ? static_cast<char>(toupper(static_cast<unsigned char>(*c))) : *c;
            capital = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Files, FormatFileSize, testing::ValuesIn(FORMAT_FILES), rowName);

} // namespace
