// platform/system: what the platform's own files share, behind platform.h.
#pragma once

// Before SDL_Init: how SDL reaches GL on this system.
void requestEglDrivers();

// The box, or the log where none can be shown: without either the message would be lost.
void showErrorBox(const char *message);

// The OpenGL ES version asked for: 2.0 on the desktop; in a browser 3.0, which is WebGL 2.
int glesMajorVersion();
