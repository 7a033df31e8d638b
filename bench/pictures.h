// pictures: the picture on its own, in this process: written at any size, decoded and
// uploaded on the current GL context, to tell decoding from the driver's copy.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// A size × size RGBA picture with smooth colour and some noise, as photographs have.
void writeTexture(const std::string &path, int size);

// A picture of photographic character, side × side RGB: smooth light with noise in every
// pixel, so that nothing compresses away, as a photograph's file does not.
enum class PictureFormat { Png, Jpeg };
struct BigPicture {
    const char *key;  // in figure keys: "png-8192"
    const char *name; // in the report: "8192² PNG"
    PictureFormat format;
    int side;
};

// Those the demo is measured on beside the in-process reference.
const BigPicture BIG_PICTURES[] = {{"png-4096", "4096² PNG", PictureFormat::Png, 4096},
                                   {"png-8192", "8192² PNG", PictureFormat::Png, 8192},
                                   {"jpeg-16384", "16384² JPEG", PictureFormat::Jpeg, 16384}};
// The one the web page is measured on too, in both pages (bench/page.py): the 8192² PNG.
const size_t PAGE_PICTURE = 1;

// The picture's file in `cache`, written first where it is not there yet: its name holds
// every parameter it is made from. JPEGs at quality 95 without chroma subsampling, through
// libjpeg-turbo's cjpeg.
std::string cachedPicture(const std::string &cache, const BigPicture &picture);

// Seconds for IMG_Load of the file, and for glTexImage2D of what it gave until GL is done,
// `runs` times.
struct Phases {
    std::vector<double> decodeSeconds, uploadSeconds;
};
Phases decodeAndUpload(const std::string &path, int runs);

// Seconds for each of `runs` IMG_Loads of the file, after a first that loads libpng.
std::vector<double> imgLoadTimes(const std::string &path, int runs);
// Seconds for each of `runs` glTexImage2D calls of the decoded pixels, until GL is done.
std::vector<double> uploadTimes(const std::string &path, int runs);
// The RSS the first decode adds: libpng and zlib's pages and buffers, which a process
// without images never touches.
long rssKiBOfFirstDecode(const std::string &path);
