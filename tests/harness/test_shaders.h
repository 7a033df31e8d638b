// test_shaders: shaders the tests write in place of the demo's own.
#pragma once

// Shaders that pass the quad and the texture through unchanged, without turning the
// picture upright: the image's first row lies along the quad's bottom edge.
extern const char *const PASS_THROUGH_VERT;
extern const char *const PASS_THROUGH_FRAG;
