#version 300 es
// Lights the crate with a soft band that moves a step further with every frame.

precision mediump float;

uniform sampler2D texSampler;

in vec2 crateCoord;
in float bandOffset;

out vec4 fragColour;

void main() {
    vec4 crate = texture(texSampler, crateCoord);
    // A quadratic bump, squared: nearly the shape of a Gaussian, at a fraction of its cost.
    // With the offset scaled per vertex it is two multiply-adds and a max per fragment, and
    // the light 0.6 above the ambient 0.75 in the band's middle.
    float band = max(0.7746 - bandOffset * bandOffset, 0.0);
    float light = 0.75 + band * band;
    fragColour = vec4(crate.rgb * light, crate.a);
}
