#version 300 es
// Passes the quad through unchanged and turns the picture upright.

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;

out vec2 crateCoord;

void main() {
    // The image's top row is uploaded first, at v = 0, which the quad puts at the bottom.
    crateCoord = vec2(texCoord.x, 1.0 - texCoord.y);
    gl_Position = vec4(position, 0.0, 1.0);
}
