#version 300 es
// Passes the quad through, turns the picture upright and places the band of light that
// the fragment shader draws.

layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;

uniform float CurrentRealTime; // frame count, exact up to 2^24

out vec2 crateCoord;
// Distance across the band, linear over the quad, so worked out per vertex. Scaled so that
// the light falls to half its height 0.1 of the diagonal either side of the band's middle.
out float bandOffset;

void main() {
    // The image's top row is uploaded first, at v = 0, which the quad puts at the bottom.
    crateCoord = vec2(texCoord.x, 1.0 - texCoord.y);
    // The band sweeps diagonally across the quad once every 60 frames.
    float sweep = fract(CurrentRealTime / 60.0) * 2.0 - 0.5;
    bandOffset = ((crateCoord.x + crateCoord.y) * 0.5 - sweep) * 6.51;
    gl_Position = vec4(position, 0.0, 1.0);
}
