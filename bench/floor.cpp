// floor: what no version of the demo can avoid, as a baseline for its benchmarks: the
// stack's own start-up. The same SDL start-up (EGL alone), window, context and clear; a
// program from two trivial shaders held in memory; then per event one untextured quad, the
// swap, the counter line and 10 ms.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <cstdio>
#include <cstdlib>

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

static GLuint compileShader(GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        SDL_Log("floor: a shader did not compile");
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static GLuint createProgram() {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, VERTEX_SOURCE);
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, FRAGMENT_SOURCE);
    if (!vertex || !fragment) {
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        SDL_Log("floor: the program did not link");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");
    SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("floor: SDL_Init failed: %s", SDL_GetError());
        return 1;
    }
    atexit(SDL_Quit);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *window =
        SDL_CreateWindow("Tessolume floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                         480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window || !SDL_GL_CreateContext(window)) {
        SDL_Log("floor: no window or context: %s", SDL_GetError());
        return 1;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint program = createProgram();
    if (!program) {
        return 1;
    }
    glUseProgram(program);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof QUAD, QUAD, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, NULL);
    glEnableVertexAttribArray(0);
    const GLint timeLocation = glGetUniformLocation(program, "CurrentRealTime");

    bool quit = false;
    GLfloat counter = 0.0f;
    SDL_Event event;
    while (!quit) {
        counter += 1.0f;
        if (SDL_WaitEvent(&event) != 0 && event.type == SDL_QUIT) {
            quit = true;
        }
        glUniform1f(timeLocation, counter);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        SDL_GL_SwapWindow(window);
        printf("a=%f\n", static_cast<double>(counter));
        fflush(stdout);
        SDL_Delay(10);
    }
    glDeleteBuffers(1, &vbo);
    glDeleteProgram(program);
    return 0;
}
