#version 300 es
// The straightforward program's fragment shader: the texel as it is.
precision mediump float;
uniform sampler2D texSampler;
in vec2 uv;
out vec4 colour;
void main() { colour = texture(texSampler, uv); }
