// pictures: the picture on its own, in this process: written at any size, decoded and
// uploaded on the current GL context, to tell decoding from the driver's copy.
#pragma once

#include <string>
#include <vector>

// A size × size RGBA picture with smooth colour and some noise, as photographs have.
void writeTexture(const std::string &path, int size);

// Seconds for each of `runs` IMG_Loads of the file, after a first that loads libpng.
std::vector<double> imgLoadTimes(const std::string &path, int runs);
// Seconds for each of `runs` glTexImage2D calls of the decoded pixels, until GL is done.
std::vector<double> uploadTimes(const std::string &path, int runs);
// The RSS the first decode adds: libpng and zlib's pages and buffers, which a process
// without images never touches.
long rssKiBOfFirstDecode(const std::string &path);
