// shader: builds a linked shader program from a vertex and a fragment shader file.
#pragma once

#include "glfunctions.h"

// Reads `filename` whole and compiles it as a shader of `shaderType`
// (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER). Returns 0 after logging why it failed.
GLuint compileShaderFile(const char *filename, GLenum shaderType);
void destroyShader(GLuint shader);

// Compiles both files and links them. Returns 0 after logging why it failed.
GLuint loadShaderProgram(const char *vertFilename, const char *fragFilename);
void destroyShaderProgram(GLuint program);
