#version 300 es
// The straightforward program's vertex shader: the quad as it is, the picture turned upright.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main() {
    uv = vec2(texCoord.x, 1.0 - texCoord.y);
    gl_Position = vec4(position, 0.0, 1.0);
}
