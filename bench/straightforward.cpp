// straightforward: the demo's whole job done the way a plain program would do it, as the
// peer the demo is measured against. The same SDL start-up, window, context and clear; the
// shaders read from "Texture.vert" and "Texture.frag"; "crate1_diffuse.png" decoded with
// IMG_Load and handed to glTexImage2D; then per event one textured quad, the swap, the
// counter line and 10 ms. Built a second time as job_floor, which also asks SDL for EGL
// alone and is given shaders whose lighting is a factor from the counter that leaves the
// texel as it is.
#include <SDL_image.h>
#include <string>

#include "files.h"
#include "quad_window.h"

#ifdef EGL_ALONE
static const bool EGL_ALONE_ASKED = true;
#else
static const bool EGL_ALONE_ASKED = false;
#endif

// Position and texture coordinate of each corner, counter-clockwise from the bottom left.
static const GLfloat QUAD[] = {-0.9f, -0.9f, 0.0f, 0.0f, 0.9f,  -0.9f, 1.0f, 0.0f,
                               0.9f,  0.9f,  1.0f, 1.0f, -0.9f, 0.9f,  0.0f, 1.0f};

static GLuint createProgram() {
    std::string vertex, fragment;
    if (!readWholeFile("Texture.vert", &vertex) || !readWholeFile("Texture.frag", &fragment)) {
        SDL_Log("straightforward: can't read the shaders");
        return 0;
    }
    return linkProgram("straightforward", vertex.c_str(), fragment.c_str());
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
    SDL_Window *window = openWindow("Tessolume straightforward", EGL_ALONE_ASKED);
    const GLuint program = window ? createProgram() : 0;
    const GLuint texture = program ? createTexture() : 0;
    if (!texture) {
        return 1;
    }
    glUseProgram(program);
    const GLuint vbo = createQuad(QUAD, sizeof QUAD, true);
    glUniform1i(glGetUniformLocation(program, "texSampler"), 0);
    drawPerEvent(window, glGetUniformLocation(program, "CurrentRealTime"));
    glDeleteBuffers(1, &vbo);
    glDeleteTextures(1, &texture);
    glDeleteProgram(program);
    return 0;
}
