// test_shaders: shaders the tests write in place of the demo's own.
#include "test_shaders.h"

const char *const PASS_THROUGH_VERT = R"(#version 300 es
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main() {
    uv = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

const char *const PASS_THROUGH_FRAG = R"(#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() {
    // The counter starts at 1, so this keeps the uniform active and changes nothing.
    colour = texture(texSampler, uv) * min(CurrentRealTime, 1.0);
}
)";
