// test_shaders: shaders the tests write in place of the demo's own.
#include "test_shaders.h"

#include <fstream>
#include <iterator>

// The shaders are files of their own in tests/shaders/, which the web cases read too.
static std::string shaderFile(const char *name) {
    std::ifstream file(std::string(TESSOLUME_SOURCE_DIR "/tests/shaders/") + name);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

const std::string PASS_THROUGH_VERT = shaderFile("pass-through.vert");
const std::string PASS_THROUGH_FRAG = shaderFile("pass-through.frag");
