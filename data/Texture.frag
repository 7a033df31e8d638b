#version 300 es
// Lights the crate with a soft band that moves a step further with every frame.

precision mediump float;

uniform sampler2D texSampler;

in vec2 crateCoord;
in float bandOffset;

out vec4 fragColour;

void main() {
    vec4 crate = texture(texSampler, crateCoord);
    // A quadratic bump: nearly the shape of a Gaussian, at a fraction of its cost.
    float band = max(1.0 - bandOffset * bandOffset * 30.0, 0.0);
    float light = 0.75 + 0.6 * band * band;
    fragColour = vec4(crate.rgb * light, crate.a);
}
