// Tessolume: draws one textured quad per window-system event until a quit event arrives.
#include <SDL.h>
#include <cstddef>
#include <cstdio>

#include "gl/gl.h"
#include "platform/displaywatch.h"
#include "platform/platform.h"
#include "shader.h"
#include "texture.h"

struct TexturedVertex {
    GLfloat position[2]; // normalised device coordinates
    GLfloat texCoord[2];
};
static_assert(sizeof(TexturedVertex) == 16, "vertex records must be packed");

// Counter-clockwise from the bottom-left corner, covering the middle 90 % of the window.
// v = 0 lies on the bottom edge.
static const TexturedVertex QUAD_VERTICES[] = {
    {{-0.9f, -0.9f}, {0.0f, 0.0f}},
    {{0.9f, -0.9f}, {1.0f, 0.0f}},
    {{0.9f, 0.9f}, {1.0f, 1.0f}},
    {{-0.9f, 0.9f}, {0.0f, 1.0f}},
};
static const GLsizei QUAD_VERTEX_COUNT = sizeof(QUAD_VERTICES) / sizeof(QUAD_VERTICES[0]);

// The shaders place their inputs at these slots themselves.
static const GLuint POSITION_SLOT = 0;
static const GLuint TEX_COORD_SLOT = 1;

// A new buffer object holding the vertices, or 0 after logging the GL error.
static GLuint createVertexBuffer(const TexturedVertex *vertices, GLsizei numVertices) {
    GLuint vbo = 0;
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, numVertices * static_cast<GLsizeiptr>(sizeof(TexturedVertex)),
                 vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // One read, no draining first: an error left by any earlier call shows up here too.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteBuffers(1, &vbo);
        SDL_Log("Creating VBO failed, code %u\n", error);
        return 0;
    }
    return vbo;
}

static void destroyVertexBuffer(GLuint vbo) {
    glDeleteBuffers(1, &vbo);
}

// Leaves `vbo` bound to GL_ARRAY_BUFFER as the source of both attributes.
static void bindVertexAttributes(GLuint vbo) {
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glVertexAttribPointer(POSITION_SLOT, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                          reinterpret_cast<const void *>(offsetof(TexturedVertex, position)));
    glEnableVertexAttribArray(POSITION_SLOT);
    glVertexAttribPointer(TEX_COORD_SLOT, 2, GL_FLOAT, GL_FALSE, sizeof(TexturedVertex),
                          reinterpret_cast<const void *>(offsetof(TexturedVertex, texCoord)));
    glEnableVertexAttribArray(TEX_COORD_SLOT);
}

// One frame per event: the counter counts events, not time.
static void runRenderLoop(SDL_Window *window, GLint currentRealTimeLocation) {
    bool quit = false;
    GLfloat counter = 0.0f;
    SDL_Event event;
    while (!quit) {
        counter += 1.0f;
        // An error from the event system counts as an ordinary event.
        if (SDL_WaitEvent(&event) != 0 && event.type == SDL_QUIT) {
            quit = true;
        }
        followDrawableSize(window, event);
        glUniform1f(currentRealTimeLocation, counter);
        glDrawArrays(GL_TRIANGLE_FAN, 0, QUAD_VERTEX_COUNT);
        SDL_GL_SwapWindow(window);
        printf("a=%f\n", static_cast<double>(counter));
        fflush(stdout);
        SDL_Delay(10);
    }
}

// The demo from start to end; its exit status.
static int runDemo() {
    prepareProcess();
    chooseVideoDrivers();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("SDL could not initialize! SDL_Error: %s\n", SDL_GetError());
        return 1;
    }
    // SDL_Quit closes the window on every way out, failures included, while the display is
    // there to answer.
    DisplayWatch *displayWatch = quitSdlAtExit();
    requestGlesContext();
    prepareKeyboard();

    SDL_Window *window =
        SDL_CreateWindow("Tessolume", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | platformWindowFlags());
    if (!window) {
        // SDL's reason first: the box may set an error of its own.
        SDL_Log("SDL could not create the window! SDL_Error: %s", SDL_GetError());
        showError("Couldn't create the main window.");
        return 1;
    }
    // From here on there is a display whose loss would leave the demo hanging.
    watchDisplayConnection(displayWatch, window);
    // The context lives as long as the process; the viewport stays the window's size.
    if (!SDL_GL_CreateContext(window)) {
        SDL_Log("SDL could not create the OpenGL context! SDL_Error: %s", SDL_GetError());
        showError("Couldn't create an OpenGL context.");
        return 1;
    }
    if (const char *missing = missingGlEntryPoint()) {
        SDL_Log("The OpenGL ES driver has no %s", missing);
        showError("Couldn't create an OpenGL context.");
        return 1;
    }
    // The only clear: frames drawn later go over whatever the buffers hold.
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const GLuint program = loadShaderProgram("Texture.vert", "Texture.frag");
    if (!program) {
        return 1;
    }
    glUseProgram(program);

    const GLuint texture = loadTexture("crate1_diffuse.png");
    if (!texture) {
        // A quit asked for while the picture loaded (SIGTERM, SIGINT, the window closed)
        // stopped the load: the user has gone, and nobody would answer a box.
        if (!SDL_HasEvent(SDL_QUIT)) {
            showError("Couldn't load texture.");
        }
        return 1;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);

    const GLuint vbo = createVertexBuffer(QUAD_VERTICES, QUAD_VERTEX_COUNT);
    if (!vbo) {
        return 1;
    }
    bindVertexAttributes(vbo);

    const GLint texSamplerLocation = glGetUniformLocation(program, "texSampler");
    if (texSamplerLocation < 0) {
        SDL_Log("ERROR: Couldn't get texSampler's location.");
        return 1;
    }
    glUniform1i(texSamplerLocation, 0); // texture unit 0
    const GLint currentRealTimeLocation = glGetUniformLocation(program, "CurrentRealTime");
    if (currentRealTimeLocation < 0) {
        SDL_Log("ERROR: Couldn't get CurrentRealTime location.");
        return 1;
    }

    runRenderLoop(window, currentRealTimeLocation);

    destroyVertexBuffer(vbo);
    destroyShaderProgram(program);
    destroyTexture(texture);
    return 0;
}

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;
    endProcess(runDemo());
}
