// straightforward: the demo's whole job done the way a plain program would do it, as the
// peer the demo is measured against. The same SDL start-up, window, context and clear; the
// shaders read from "Texture.vert" and "Texture.frag"; "crate1_diffuse.png" decoded with
// IMG_Load and handed to glTexImage2D; then per event one textured quad, the swap, the
// counter line and 10 ms. Built a second time as job_floor, which also asks SDL for EGL
// alone and is given shaders whose lighting is a factor from the counter that leaves the
// texel as it is.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>
#include <string>

#include "files.h"

// Position and texture coordinate of each corner, counter-clockwise from the bottom left.
static const GLfloat QUAD[] = {-0.9f, -0.9f, 0.0f, 0.0f, 0.9f,  -0.9f, 1.0f, 0.0f,
                               0.9f,  0.9f,  1.0f, 1.0f, -0.9f, 0.9f,  0.0f, 1.0f};

static GLuint compileShader(GLenum type, const char *name) {
    std::string source;
    readWholeFile(name, &source);
    const char *text = source.c_str();
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, NULL);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_FALSE) {
        SDL_Log("straightforward: %s did not compile", name);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static GLuint createProgram() {
    const GLuint vertex = compileShader(GL_VERTEX_SHADER, "Texture.vert");
    const GLuint fragment = compileShader(GL_FRAGMENT_SHADER, "Texture.frag");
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
        SDL_Log("straightforward: the program did not link");
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The decoded bytes as they lie in memory, RGB or RGBA, which is what libpng gives. The
// demo's job takes JPEG files too, whatever their name, so both loaders are started.
static GLuint createTexture() {
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    SDL_Surface *image = IMG_Load("crate1_diffuse.png");
    if (!image) {
        SDL_Log("straightforward: %s", IMG_GetError());
        return 0;
    }
    const GLenum format = image->format->BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, format, image->w, image->h, 0, format, GL_UNSIGNED_BYTE,
                 image->pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    SDL_FreeSurface(image);
    return texture;
}

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");
#ifdef EGL_ALONE
    SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
#endif
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("straightforward: SDL_Init failed: %s", SDL_GetError());
        return 1;
    }
    atexit(SDL_Quit);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window *window =
        SDL_CreateWindow("Tessolume straightforward", SDL_WINDOWPOS_UNDEFINED,
                         SDL_WINDOWPOS_UNDEFINED, 640, 480, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window || !SDL_GL_CreateContext(window)) {
        SDL_Log("straightforward: no window or context: %s", SDL_GetError());
        return 1;
    }
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const GLuint program = createProgram();
    const GLuint texture = program ? createTexture() : 0;
    if (!texture) {
        return 1;
    }
    glUseProgram(program);
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof QUAD, QUAD, GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), NULL);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                          reinterpret_cast<const void *>(2 * sizeof(GLfloat)));
    glEnableVertexAttribArray(1);
    glUniform1i(glGetUniformLocation(program, "texSampler"), 0);
    // -1 where the shaders have no such uniform, which makes the calls below do nothing.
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
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return 0;
}
