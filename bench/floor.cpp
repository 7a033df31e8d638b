// floor: what no version of the demo can avoid, as a baseline for its benchmarks: the
// stack's own start-up. The same SDL start-up (EGL alone), window, context and clear; a
// program from two trivial shaders held in memory; then per event one untextured quad, the
// swap, the counter line and 10 ms.
#include "quad_window.h"

static const char *VERTEX_SOURCE = "#version 300 es\n"
                                   "layout(location = 0) in vec2 position;\n"
                                   "void main() { gl_Position = vec4(position, 0.0, 1.0); }\n";

static const char *FRAGMENT_SOURCE = "#version 300 es\n"
                                     "precision mediump float;\n"
                                     "uniform float CurrentRealTime;\n"
                                     "out vec4 colour;\n"
                                     "void main() { colour = vec4(0.5, 0.4, 0.3, 1.0) * "
                                     "min(CurrentRealTime, 1.0); }\n";

static const GLfloat QUAD[] = {-0.9f, -0.9f, 0.9f, -0.9f, 0.9f, 0.9f, -0.9f, 0.9f};

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    SDL_Window *window = openWindow("Tessolume floor", true);
    const GLuint program = window ? linkProgram("floor", VERTEX_SOURCE, FRAGMENT_SOURCE) : 0;
    if (!program) {
        return 1;
    }
    glUseProgram(program);
    const GLuint vbo = createQuad(QUAD, sizeof QUAD, false);
    drawPerEvent(window, glGetUniformLocation(program, "CurrentRealTime"));
    glDeleteBuffers(1, &vbo);
    glDeleteProgram(program);
    return 0;
}
