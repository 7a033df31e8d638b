#version 300 es
// The job floor's fragment shader, with pass-through.vert: the texel times a factor from the
// counter that leaves it as it is (the counter starts at 1).
precision mediump float;
uniform sampler2D texSampler;
uniform float CurrentRealTime;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(texSampler, uv) * min(CurrentRealTime, 1.0); }
