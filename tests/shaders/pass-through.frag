#version 300 es
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() {
    // The counter starts at 1, so this keeps the uniform active and changes nothing.
    colour = texture(texSampler, uv) * min(CurrentRealTime, 1.0);
}
