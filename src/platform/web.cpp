// platform/web: the canvas and its WebGL in a browser's page, and the browser's decoders.
#include <cstdio>
#include <emscripten/emscripten.h>

#include "gl/gl.h"
#include "platform/platform.h"

// Ended at once, handlers and all: the page starts another with a picture of the user's.
void endProcess(int status) {
    emscripten_force_exit(status);
}

// A browser's ES 2.0 is WebGL 1, which has no "#version 300 es"; ES 3.0 is WebGL 2.
int glesMajorVersion() {
    return 3;
}

// The page sizes the canvas (at most 640 × 480 CSS pixels, less on a narrow screen), and its
// CSS pixels are larger than the screen's on a high-DPI screen: asked for this, SDL gives the
// canvas a backing store of the screen's pixels for the size shown, before the context exists
// and again whenever the size or the pixel ratio changes (it follows them only for a resizable
// window), so that the picture fills it sharply.
Uint32 platformWindowFlags() {
    return SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
}

void prepareKeyboard() {
    // Keys pressed while the canvas has the focus alone reach the program: SDL cancels each
    // key it is given, and would take them from the whole page (scrolling, Tab, copying).
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
    // The demo reads no text: while SDL takes text input, SDL 2.32 leaves a printable key's
    // press (Space) and some others (PageDown) to the page, to be typed or to scroll it.
    SDL_StopTextInput();
}

// A canvas given a new backing store keeps WebGL's old viewport and holds nothing: the frame
// drawn for the event fills the new one, on black as at the start.
void followDrawableSize(SDL_Window *window, const SDL_Event &event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        int width = 0;
        int height = 0;
        SDL_GL_GetDrawableSize(window, &width, &height);
        glViewport(0, 0, width, height);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

// WebGL 2 has none: the texture's pixels are uploaded in the order R, G, B(, A).
bool textureSwizzleAvailable() {
    return false;
}

// A browser decodes PNG, JPEG, WebP and SVG as well as SDL_image, and a page need not carry
// decoders of its own for them: they are most of what SDL_image would add to the page.
bool platformDecodesImages() {
    return true;
}

// Decodes the picture, of `width` × `height` pixels as declared, with the browser's decoders
// as an <img> has them but without colour management or premultiplied alpha, so that each
// pixel is the file's own, and holds it for uploadHeldPicture. An SVG, which
// createImageBitmap does not take, is drawn at its declared size from an <img>. The bytes are
// copied before the first wait. False, with the line that says why, where it cannot be
// decoded. The program waits for it as for a fetched file (src/platform/inputfile_fetch.cpp).
// The JavaScript keeps its own layout, which clang-format would break.
// clang-format off
EM_JS(int, decodeInBrowser, (const void *bytes, size_t size, const char *type, int width,
                             int height, char *error, int errorSize), {
    const fail = words => {
        stringToUTF8(words, error, errorSize);
        return 0;
    };
    // Browsers turn a photograph as its Exif orientation says, where the desktop's decoder
    // shows the pixels as they are stored: the file, or a copy whose orientation says "as
    // stored" (whole: Firefox decodes no Blob of several parts). A segment that breaks off, or
    // a directory that points past it, leaves the file as it is.
    const setOrientationAsStored = tiff => {
        const little = tiff.getUint16(0) === 0x4949;
        const directory = tiff.getUint32(4, little);
        const end = directory + 2 + 12 * tiff.getUint16(directory, little);
        for (let entry = directory + 2; entry < end; entry += 12) {
            if (tiff.getUint16(entry, little) === 0x0112) {
                tiff.setUint16(entry + 8, 1, little);
            }
        }
    };
    const EXIF = "Exif" + String.fromCharCode(0, 0);
    const asStored = file => {
        const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
        let at = 2;
        while (file[0] === 0xff && file[1] === 0xd8 && at + 4 <= file.length &&
               file[at] === 0xff && file[at + 1] !== 0xda) {
            const end = at + 2 + view.getUint16(at + 2);
            const exif = file[at + 1] === 0xe1 &&
                         String.fromCharCode(...file.subarray(at + 4, at + 10)) === EXIF;
            if (exif && end <= file.length) {
                const copy = file.slice();
                try {
                    setOrientationAsStored(new DataView(copy.buffer, at + 10, end - at - 10));
                } catch (outside) {
                    return file;
                }
                return copy;
            }
            at = end;
        }
        return file;
    };
    const mimeType = UTF8ToString(type);
    const blob = new Blob([asStored(HEAPU8.subarray(bytes, bytes + size))], {type: mimeType});
    const decode = async () => {
        if (mimeType !== "image/svg+xml") {
            return createImageBitmap(blob, {"premultiplyAlpha": "none",
                                            "colorSpaceConversion": "none"});
        }
        const image = new Image();
        image.src = URL.createObjectURL(blob);
        try {
            await image.decode();
        } finally {
            URL.revokeObjectURL(image.src);
        }
        const canvas = new OffscreenCanvas(width, height);
        canvas.getContext("2d").drawImage(image, 0, 0, width, height);
        return canvas;
    };
    return Asyncify.handleSleep(wakeUp => decode()
        .then(picture => {
            if (picture.width === width && picture.height === height) {
                Module.decodedPicture = picture;
                return 1;
            }
            if (picture.close) {
                picture.close();
            }
            return fail("the browser decoded it at " + picture.width + " x " + picture.height +
                        ", not at the " + width + " x " + height + " its header declares");
        }, reason => fail("the browser could not decode it (" + reason + ")"))
        .then(done => {
            // An exit on the way ends the program here, as in a callback of the browser's.
            try {
                wakeUp(done);
            } catch (thrown) {
                if (!thrown || thrown.name !== "ExitStatus") {
                    throw thrown;
                }
            }
        }));
});
// clang-format on

// Fills the bound texture, `width` × `height` RGBA, from the held picture, and lets it go: the
// pixels go from the browser's decode to WebGL with no copy in the program's memory. Where
// none is held (a picture of no pixels) the texture is given its size alone. A failure is
// WebGL's error, which the texture's check reads.
// clang-format off
EM_JS(void, uploadHeldPicture, (int width, int height), {
    const picture = Module.decodedPicture;
    Module.decodedPicture = null;
    const gl = GLctx;
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
    if (picture) {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      picture);
        if (picture.close) {
            picture.close();
        }
    } else {
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      null);
    }
    gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.BROWSER_DEFAULT_WEBGL);
});
// clang-format on

// The surface has the picture's size and layout but no pixels: the browser holds them until
// the texture takes them (uploadedByPlatform).
SDL_Surface *decodeWithPlatform(InputFile *file, const char *type, int width, int height) {
    char error[256] = "";
    const bool decoded =
        decodeInBrowser(file->bytes, file->size, type, width, height, error, sizeof error);
    destroyInputFile(file);
    if (!decoded) {
        SDL_SetError("%s", error);
        return NULL;
    }
    return SDL_CreateRGBSurfaceWithFormatFrom(NULL, width, height, 32, width * 4,
                                              SDL_PIXELFORMAT_RGBA32);
}

bool uploadedByPlatform(const SDL_Surface *surface) {
    if (surface->pixels) {
        return false;
    }
    uploadHeldPicture(surface->w, surface->h);
    return true;
}

// SDL_image on a page first asks emscripten for a picture its file system decoded as it
// preloaded it. The page has no such file system, and preloads nothing: emscripten's answer
// would take its file system into the page, these find nothing.
char *emscripten_get_preloaded_image_data(const char *, int *, int *) {
    return NULL;
}

char *emscripten_get_preloaded_image_data_from_FILE(FILE *, int *, int *) {
    return NULL;
}
