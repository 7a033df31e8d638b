// platform: what the demo asks of the system beyond SDL's window and GL, declared once.
// CMake builds the files of the platform at hand: posix.cpp or windows.cpp, desktop.cpp or
// web.cpp, and common.cpp everywhere.
#pragma once

#include <SDL.h>

#include "platform/inputfile.h"

// First of all: the standard streams made safe to write to, and each child the demo forks (a
// message box's helper) set to end with it.
void prepareProcess();

// The end of the demo, with its exit status: what returning it from main does, also where
// main waited on the browser (a page's files are fetched), whose return nobody sees.
[[noreturn]] void endProcess(int status);

// Before SDL_Init: the video drivers SDL may try, and how it reaches GL.
void chooseVideoDrivers();

// The OpenGL ES context asked for: 2.0 on the desktop, 3.0 (WebGL 2) in a browser.
void requestGlesContext();

// What the window needs beyond SDL_WINDOW_OPENGL and SDL_WINDOW_SHOWN.
Uint32 platformWindowFlags();

// Before the window: where the demo's keys come from.
void prepareKeyboard();

// Answers a change of the drawable's size, where the platform makes one.
void followDrawableSize(SDL_Window *window, const SDL_Event &event);

// Whether GL can swizzle a texture's components (WebGL 2 cannot).
bool textureSwizzleAvailable();

// Whether the platform decodes PNG, JPEG, WebP and SVG itself: a browser's page has the
// browser's decoders, and the SDL_image built for it has none of those formats.
bool platformDecodesImages();

// The picture in `file`, of the MIME type `type` and declared `width` × `height`, decoded by
// the platform into a new RGBA32 surface of that size, whose pixels the platform may hold
// itself (uploadedByPlatform); NULL, SDL's error saying why, where it cannot be decoded or is
// of another size. The file is destroyed as soon as the decoder has it, so that the demo
// holds the file or the pixels, not both.
SDL_Surface *decodeWithPlatform(InputFile *file, const char *type, int width, int height);

// Whether the platform filled the bound GL_TEXTURE_2D from the surface itself, as it does for
// one of its own decodes, whose pixels it holds (a browser's, straight into WebGL), with the
// surface's size, RGB(A) in that order. False for any other surface, for GL to be given its
// pixels.
bool uploadedByPlatform(const SDL_Surface *surface);

// The error box, or the log where none can be shown. While it is up, SIGTERM and SIGINT end
// the demo with its failure's status: SDL's handlers would queue a quit that no loop reads.
void showError(const char *message);

// True once a quit has been asked for (SIGTERM, SIGINT, the window closed). SDL's events are
// read, none taken: the quit stays queued, and so does every other event, for the loop.
bool quitRequested();

// The CPU time the demo has used, all its threads together: a runaway decode shows in it, a
// stopped or starved machine does not.
double processCpuSeconds();

// While a decoder runs, the process may take on no more private memory than `budget` bytes
// (where the system lets a process set such a limit). The previous limit, for
// uncapDecoderMemory.
struct MemoryCap {
    bool capped;
    unsigned long long previous;
};
MemoryCap capDecoderMemory(long long budget);
void uncapDecoderMemory(MemoryCap cap);

// Called on a thread that runs a decoder: a crash there (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) calls `onCrash` with the signal, inside the signal handler, where it may only set
// a flag, and parks the thread for good, so that the decoder's code never runs again. A crash
// on any other thread goes to what handled it before. The watch lasts until
// stopWatchingCrashes, once the thread has been joined: one given up on stays watched, as it
// may crash while the demo ends. Where the system ends a crashed program itself (Windows),
// nothing is watched.
void watchThisThreadForCrashes(void (*onCrash)(int signal, void *data), void *data);
void stopWatchingCrashes();
