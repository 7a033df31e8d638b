#version 300 es
// Lights the crate with a soft band that moves a step further with every frame.

precision mediump float;

uniform sampler2D texSampler;
uniform highp float CurrentRealTime; // frame count, exact up to 2^24

in vec2 crateCoord;

out vec4 fragColour;

void main() {
    vec4 crate = texture(texSampler, crateCoord);
    // The band sweeps diagonally across the quad once every 60 frames.
    highp float sweep = fract(CurrentRealTime / 60.0) * 2.0 - 0.5;
    float offset = (crateCoord.x + crateCoord.y) * 0.5 - sweep;
    float light = 0.75 + 0.6 * exp(-offset * offset * 60.0);
    fragColour = vec4(crate.rgb * light, crate.a);
}
