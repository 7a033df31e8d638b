#version 300 es
// The floor shaders' vertex shader, with pass-through.frag: pass-through.vert reading the
// counter the demo requires once per vertex, as a factor that leaves the picture as it is
// (the counter starts at 1), so that its fragments cost what pass-through ones do.
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
uniform float CurrentRealTime;
out vec2 uv;
void main() {
    uv = vec2(texCoord.x, 1.0 - texCoord.y) * min(CurrentRealTime, 1.0);
    gl_Position = vec4(position, 0.0, 1.0);
}
