// upload_once: decodes one image and uploads it once, as the demo does, on an offscreen
// context; the benchmark counts the instructions inside IMG_Load and inside uploadOnce
// (callgrind's --toggle-collect) to tell decoding from the driver's copy.
// Usage: upload_once IMAGE
#include <GLES3/gl3.h>
#include <SDL.h>
#include <SDL_image.h>
#include <cstdio>

#include "offscreen_gl.h"

// A function of its own, so that callgrind can count just this.
extern "C" __attribute__((noinline)) void uploadOnce(const SDL_Surface *image) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image->w, image->h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image->pixels);
    glFinish();
    glDeleteTextures(1, &texture);
}

int main(int argc, char *argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    const OffscreenGl gl = createOffscreenGl(2);
    SDL_Surface *image = gl.context ? IMG_Load(argv[1]) : nullptr;
    if (!image) {
        fprintf(stderr, "upload_once: %s\n", SDL_GetError());
        destroyOffscreenGl(gl);
        return 1;
    }
    uploadOnce(image);
    SDL_FreeSurface(image);
    destroyOffscreenGl(gl);
    return 0;
}
