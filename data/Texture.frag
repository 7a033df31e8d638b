#version 300 es
// Lights the crate with a soft band that moves a step further with every frame.

precision mediump float;

uniform sampler2D texSampler;

in vec2 crateCoord;
in float bandOffset;

out vec4 fragColour;

void main() {
    vec4 crate = texture(texSampler, crateCoord);
    // A bell, 0.6 above the ambient 0.75 in the band's middle and under a fiftieth of that
    // 0.4 of the diagonal away. A rational one, since a clamp costs llvmpipe more per
    // fragment than this division; spread squared stays below 9300, within mediump's range.
    float spread = 1.0 + bandOffset * bandOffset;
    float light = 0.75 + 0.6 / (spread * spread);
    fragColour = vec4(crate.rgb * light, crate.a);
}
