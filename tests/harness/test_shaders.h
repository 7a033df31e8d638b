// test_shaders: shaders the tests write in place of the demo's own.
#pragma once

#include <string>

// Shaders that pass the quad and the texture through unchanged, without turning the
// picture upright: the image's first row lies along the quad's bottom edge.
extern const std::string PASS_THROUGH_VERT;
extern const std::string PASS_THROUGH_FRAG;
