// shader: builds a linked shader program from a vertex and a fragment shader file.
#pragma once

#include "gl/gl.h"

// Compiles both files and links them. Returns 0 after logging why it failed.
GLuint loadShaderProgram(const char *vertFilename, const char *fragFilename);
void destroyShaderProgram(GLuint program);
