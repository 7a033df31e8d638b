// quad_window: what the floor and the straightforward program share: SDL started with a
// 640×480 GLES window and context, a program linked from two shader sources, and the loop
// that draws one quad per event.
#pragma once

#include <GLES3/gl3.h>
#include <SDL.h>

// SDL started (asked for EGL alone where `eglAlone`), the window open, its context current
// and the window cleared; nullptr, logged, where any of that fails. SDL_Quit runs at exit.
SDL_Window *openWindow(const char *title, bool eglAlone);

// The program linked from the two sources; 0, logged with `who`, where either does not
// compile or they do not link.
GLuint linkProgram(const char *who, const char *vertexSource, const char *fragmentSource);

// A vertex buffer of the quad's four corners, bound, with the position at attribute 0 and,
// where `textured`, the texture coordinate after it at attribute 1.
GLuint createQuad(const GLfloat *corners, GLsizeiptr bytes, bool textured);

// Per event: the counter to `timeLocation` (-1 where the shaders have no counter, which
// makes that a no-op), the quad of four vertices as a fan, the swap, the counter's line
// and 10 ms; until the window is closed or SIGTERM comes.
void drawPerEvent(SDL_Window *window, GLint timeLocation);
