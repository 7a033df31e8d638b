// Tessolume: draws one textured quad per window-system event until a quit event arrives.
#include <SDL.h>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#ifdef __linux__
#include <pthread.h>
#include <sys/prctl.h>
#endif
#ifdef _WIN32
#include <io.h>
#endif

#include "platform/displaywatch.h"
#include "gl/gl.h"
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

// First of all: a standard stream started closed would have its number taken by the next
// file or connection opened, and the counter lines written into, say, the X connection.
static void openClosedStandardStreams() {
#ifdef _WIN32
    // Windows keeps a program's standard handles apart from the files it opens: a closed one
    // is never handed to another file. Its C library writes "\r\n" for "\n" unless told
    // otherwise; the counter lines end in "\n" alone, as everywhere else.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0) {
            // Takes the lowest free number, which is `fd`.
            open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        }
    }
#endif
}

// Each child the demo forks (the X11 message box, the zenity that shows a Wayland one) is
// killed with it, so that no box is left on screen with nobody to answer to.
static void endChildrenWithDemo() {
#ifdef __linux__
    pthread_atfork(NULL, NULL, [] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
#endif
}

// The box, or the log where none can be shown: without either the message would be lost.
static void showErrorBox(const char *message) {
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", message, NULL) < 0) {
        SDL_Log("%s", message);
    }
}

#ifdef _WIN32
// Windows has no signals to end a program with while its box is up: the box is closed as
// any window is.
static void showError(const char *message) {
    showErrorBox(message);
}
#else
// While a box is up SDL's own handlers would turn SIGTERM and SIGINT into a quit event that
// no loop reads: the demo ends here, with its failure's status.
static void endOnSignal(int) {
    _exit(1);
}

static void showError(const char *message) {
    struct sigaction ending = {};
    ending.sa_handler = endOnSignal;
    struct sigaction previousTerm, previousInt;
    sigaction(SIGTERM, &ending, &previousTerm);
    sigaction(SIGINT, &ending, &previousInt);
    showErrorBox(message);
    sigaction(SIGTERM, &previousTerm, NULL);
    sigaction(SIGINT, &previousInt, NULL);
}
#endif

// Before SDL_Init. Where no display opens, SDL would fall back to a video driver that
// shows nothing, and the demo would run unseen until killed: unless the user names a
// driver (SDL_VIDEODRIVER), only those with a screen are tried, and when none starts
// SDL_Init fails with SDL's reason, naming them.
static void offerOnlyVisibleVideoDrivers() {
    if (SDL_getenv("SDL_VIDEODRIVER")) {
        return;
    }
    // libwayland finds its socket through one of these, and without any it prints an error
    // line of its own: SDL3, which tries Wayland first, would print it on every X11 session
    // without XDG_RUNTIME_DIR (one reached over ssh -X, say).
    const char *socket = SDL_getenv("WAYLAND_SOCKET");
    const char *display = SDL_getenv("WAYLAND_DISPLAY");
    const char *runtimeDir = SDL_getenv("XDG_RUNTIME_DIR");
    const bool waylandReachable = socket != nullptr || (display != nullptr && display[0] == '/') ||
                                  (runtimeDir != nullptr && runtimeDir[0] == '/');
    std::string visible;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "wayland" && !waylandReachable) {
            continue;
        }
        if (name != "offscreen" && name != "dummy" && name != "evdev") {
            visible += (visible.empty() ? "" : ",") + name;
        }
    }
    SDL_SetHint("SDL_VIDEODRIVER", visible.c_str());
}

// Before SDL_Init: SDL's X11 driver chooses between GLX and EGL as it starts.
// On Windows the first would make SDL load an EGL DLL (ANGLE's), which Windows does not have:
// there SDL asks the GPU driver's WGL for an OpenGL ES context.
static void requestEglDrivers() {
#ifndef _WIN32
    SDL_SetHint("SDL_OPENGL_ES_DRIVER", "1");
    // EGL alone: the X11 driver would otherwise first set up GLX (a throw-away context),
    // which the demo never uses, costs start-up time and fails where the server has no GLX.
    SDL_SetHint("SDL_VIDEO_X11_FORCE_EGL", "1");
#endif
}

static void requestGlesContext() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#ifdef __EMSCRIPTEN__
    // A browser's ES 2.0 is WebGL 1, which has no "#version 300 es"; ES 3.0 is WebGL 2.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
#endif
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

#ifdef __EMSCRIPTEN__
// The page sizes the canvas (at most 640 × 480 CSS pixels, less on a narrow screen), and its
// CSS pixels are larger than the screen's on a high-DPI screen: asked for this, SDL gives the
// canvas a backing store of the screen's pixels for the size shown, before the context exists
// and again whenever the size or the pixel ratio changes (it follows them only for a resizable
// window), so that the picture fills it sharply. (On the desktop, Wayland would make the
// window's framebuffer larger than its 640 × 480.)
static const Uint32 HIGH_DPI_CANVAS = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
#else
static const Uint32 HIGH_DPI_CANVAS = 0;
#endif

// A canvas given a new backing store keeps WebGL's old viewport and holds nothing: the frame
// drawn for the event fills the new one, on black as at the start. (The desktop's window
// keeps its size.)
static void followCanvasSize(SDL_Window *window, const SDL_Event &event) {
#ifdef __EMSCRIPTEN__
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
#else
    (void)window;
    (void)event;
#endif
}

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
        followCanvasSize(window, event);
        glUniform1f(currentRealTimeLocation, counter);
        glDrawArrays(GL_TRIANGLE_FAN, 0, QUAD_VERTEX_COUNT);
        SDL_GL_SwapWindow(window);
        printf("a=%f\n", static_cast<double>(counter));
        fflush(stdout);
        SDL_Delay(10);
    }
}

int main(int argc, char *argv[]) {
    (void)argc;
    (void)argv;

    openClosedStandardStreams();
    endChildrenWithDemo();
    offerOnlyVisibleVideoDrivers();
    requestEglDrivers();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        SDL_Log("SDL could not initialize! SDL_Error: %s\n", SDL_GetError());
        return 1;
    }
    // SDL_Quit closes the window on every way out, failures included, while the display is
    // there to answer.
    DisplayWatch *displayWatch = quitSdlAtExit();
    requestGlesContext();
#ifdef __EMSCRIPTEN__
    // Keys pressed while the canvas has the focus alone reach the program: SDL cancels each
    // key it is given, and would take them from the whole page (scrolling, Tab, copying).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // The demo reads no text: while SDL takes text input, SDL 2.32 leaves a printable key's
    // press (Space) and some others (PageDown) to the page, to be typed or to scroll it.
    SDL_StopTextInput();
#endif

    SDL_Window *window =
        SDL_CreateWindow("Tessolume", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640, 480,
                         SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | HIGH_DPI_CANVAS);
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
