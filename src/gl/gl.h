// gl: the OpenGL ES 3.0 declarations the program's GL calls use, on every platform.
#pragma once

#ifdef _WIN32
// Windows has no OpenGL ES library to link against: every call goes to the entry point
// that the current context's driver gives SDL, looked up where it is made, so that the
// calls read as they do elsewhere.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>
#include <SDL.h>

#define GL_ENTRY_POINT(type, name) (reinterpret_cast<type>(SDL_GL_GetProcAddress(name)))
#define glActiveTexture GL_ENTRY_POINT(PFNGLACTIVETEXTUREPROC, "glActiveTexture")
#define glAttachShader GL_ENTRY_POINT(PFNGLATTACHSHADERPROC, "glAttachShader")
#define glBindBuffer GL_ENTRY_POINT(PFNGLBINDBUFFERPROC, "glBindBuffer")
#define glBindTexture GL_ENTRY_POINT(PFNGLBINDTEXTUREPROC, "glBindTexture")
#define glBufferData GL_ENTRY_POINT(PFNGLBUFFERDATAPROC, "glBufferData")
#define glClear GL_ENTRY_POINT(PFNGLCLEARPROC, "glClear")
#define glClearColor GL_ENTRY_POINT(PFNGLCLEARCOLORPROC, "glClearColor")
#define glCompileShader GL_ENTRY_POINT(PFNGLCOMPILESHADERPROC, "glCompileShader")
#define glCreateProgram GL_ENTRY_POINT(PFNGLCREATEPROGRAMPROC, "glCreateProgram")
#define glCreateShader GL_ENTRY_POINT(PFNGLCREATESHADERPROC, "glCreateShader")
#define glDeleteBuffers GL_ENTRY_POINT(PFNGLDELETEBUFFERSPROC, "glDeleteBuffers")
#define glDeleteProgram GL_ENTRY_POINT(PFNGLDELETEPROGRAMPROC, "glDeleteProgram")
#define glDeleteShader GL_ENTRY_POINT(PFNGLDELETESHADERPROC, "glDeleteShader")
#define glDeleteTextures GL_ENTRY_POINT(PFNGLDELETETEXTURESPROC, "glDeleteTextures")
#define glDrawArrays GL_ENTRY_POINT(PFNGLDRAWARRAYSPROC, "glDrawArrays")
#define glEnableVertexAttribArray                                                                  \
    GL_ENTRY_POINT(PFNGLENABLEVERTEXATTRIBARRAYPROC, "glEnableVertexAttribArray")
#define glGenBuffers GL_ENTRY_POINT(PFNGLGENBUFFERSPROC, "glGenBuffers")
#define glGenTextures GL_ENTRY_POINT(PFNGLGENTEXTURESPROC, "glGenTextures")
#define glGetError GL_ENTRY_POINT(PFNGLGETERRORPROC, "glGetError")
#define glGetIntegerv GL_ENTRY_POINT(PFNGLGETINTEGERVPROC, "glGetIntegerv")
#define glGetProgramInfoLog GL_ENTRY_POINT(PFNGLGETPROGRAMINFOLOGPROC, "glGetProgramInfoLog")
#define glGetProgramiv GL_ENTRY_POINT(PFNGLGETPROGRAMIVPROC, "glGetProgramiv")
#define glGetShaderInfoLog GL_ENTRY_POINT(PFNGLGETSHADERINFOLOGPROC, "glGetShaderInfoLog")
#define glGetShaderiv GL_ENTRY_POINT(PFNGLGETSHADERIVPROC, "glGetShaderiv")
#define glGetUniformLocation GL_ENTRY_POINT(PFNGLGETUNIFORMLOCATIONPROC, "glGetUniformLocation")
#define glLinkProgram GL_ENTRY_POINT(PFNGLLINKPROGRAMPROC, "glLinkProgram")
#define glPixelStorei GL_ENTRY_POINT(PFNGLPIXELSTOREIPROC, "glPixelStorei")
#define glShaderSource GL_ENTRY_POINT(PFNGLSHADERSOURCEPROC, "glShaderSource")
#define glTexImage2D GL_ENTRY_POINT(PFNGLTEXIMAGE2DPROC, "glTexImage2D")
#define glTexParameteri GL_ENTRY_POINT(PFNGLTEXPARAMETERIPROC, "glTexParameteri")
#define glTexSubImage2D GL_ENTRY_POINT(PFNGLTEXSUBIMAGE2DPROC, "glTexSubImage2D")
#define glUniform1f GL_ENTRY_POINT(PFNGLUNIFORM1FPROC, "glUniform1f")
#define glUniform1i GL_ENTRY_POINT(PFNGLUNIFORM1IPROC, "glUniform1i")
#define glUseProgram GL_ENTRY_POINT(PFNGLUSEPROGRAMPROC, "glUseProgram")
#define glVertexAttribPointer GL_ENTRY_POINT(PFNGLVERTEXATTRIBPOINTERPROC, "glVertexAttribPointer")
#else
#include <GLES3/gl3.h>
#endif
