// quad_window: the window, the shader program and the loop of the floor and the
// straightforward program.
#include "quad_window.h"

#include <cstdio>
#include <cstdlib>

namespace {

GLuint compileShader(const char *who, GLenum type, const char *source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, NULL);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    // 0 serves as the failure mark, since GL gives no shader that name.
    if (compiled == GL_FALSE) {
        SDL_Log("%s: a shader did not compile", who);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

SDL_Window *openWindow(const char *title, bool eglAlone) {
    // The hints and the attributes below take effect when the driver is started and the window and
    // context are made, so they have to come first.
    SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");
    if (eglAlone) {
        SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
    }
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("%s: SDL_Init failed: %s", title, SDL_GetError());
        return nullptr;
    }
    // Registered once SDL has started, so the failures below can simply return and SDL is still
    // shut down at exit.
    atexit(SDL_Quit);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    // The context's handle isn't kept: creating it makes it current, and it stays so for the life
    // of the process.
    if (!window || !SDL_GL_CreateContext(window)) {
        SDL_Log("%s: no window or context: %s", title, SDL_GetError());
        return nullptr;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return window;
}

GLuint linkProgram(const char *who, const char *vertexSource, const char *fragmentSource) {
    // Both shaders are compiled before either is checked, so one run logs the failures of both.
    const GLuint vertex = compileShader(who, GL_VERTEX_SHADER, vertexSource);
    const GLuint fragment = compileShader(who, GL_FRAGMENT_SHADER, fragmentSource);
    if (!vertex || !fragment) {
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    // A shader attached to a program is only marked for deletion here; it goes when the program
    // does.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == GL_FALSE) {
        SDL_Log("%s: the program did not link", who);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

GLuint createQuad(const GLfloat *corners, GLsizeiptr bytes, bool textured) {
    // Textured corners are interleaved as x, y, u, v: 16 bytes from one to the next, with u at
    // byte 8. Plain ones are x, y: 8 bytes.
    const GLsizei stride = (textured ? 4 : 2) * sizeof(GLfloat);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, bytes, corners, GL_STATIC_DRAW);
    // The attribute remembers the buffer bound at this moment, so the bind above must come before
    // it.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, NULL);
    glEnableVertexAttribArray(0);
    if (textured) {
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void *>(2 * sizeof(GLfloat)));
        glEnableVertexAttribArray(1);
    }
    return vbo;
}

// The caller must have made the program current and set up the quad, as nothing here binds either.
void drawPerEvent(SDL_Window *window, GLint timeLocation) {
    bool quit = false;
    GLfloat counter = 0.0f;
    SDL_Event event;
    while (!quit) {
        // Raised before the draw, so the first line printed is "a=1.000000".
        counter += 1.0f;
        if (SDL_WaitEvent(&event) != 0 && event.type == SDL_QUIT) {
            // The loop ends only after this pass, so the quit event still gets its frame and its
            // line.
            quit = true;
        }
        glUniform1f(timeLocation, counter);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        SDL_GL_SwapWindow(window);
        printf("a=%f\n", static_cast<double>(counter));
        // Output to a pipe is buffered in blocks; without the flush a reader would get the lines
        // late and in bunches, and their arrival times would say nothing about the frames.
        fflush(stdout);
        SDL_Delay(10);
    }
}
