// shader: builds a linked shader program from a vertex and a fragment shader file.
#include "shader.h"

#include <SDL.h>
#include <climits>
#include <cstdlib>

#include "platform/inputfile.h"

// A shader's source is as long as memory allows: the driver says what it makes of it.
static const long long LARGEST_SHADER_FILE_BYTES = LLONG_MAX;

// The whole file, NUL-terminated, or no bytes after logging why not.
static InputFile readShaderSource(const char *filename) {
    InputFile file = readInputFile(filename, LARGEST_SHADER_FILE_BYTES, "any shader file");
    if (file.failure == InputFileFailure::OPEN) {
        SDL_Log("Can't open file: %s\n", filename);
    } else if (file.failure == InputFileFailure::NO_MEMORY) {
        SDL_Log("Out of memory when reading file: %s\n", filename);
    } else if (!file.bytes) {
        SDL_Log("Can't read file: %s\n", filename);
    }
    return file;
}

typedef void(GL_APIENTRYP GetObjectParameter)(GLuint object, GLenum name, GLint *value);
typedef void(GL_APIENTRYP GetObjectLog)(GLuint object, GLsizei size, GLsizei *length, GLchar *log);

// The driver's log of a shader's compile or a program's link, a line of its own.
static void logInfoLog(GLuint object, GetObjectParameter getParameter, GetObjectLog getLog,
                       const char *outOfMemoryLine) {
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        // GL has no log to give, so there is no buffer it could have filled.
        SDL_Log("%s\n", "");
        return;
    }
    char *log = static_cast<char *>(malloc(static_cast<size_t>(length)));
    if (!log) {
        SDL_Log("%s", outOfMemoryLine);
        return;
    }
    getLog(object, length, &length, log);
    SDL_Log("%s\n", log);
    free(log);
}

// Reads `filename` whole and compiles it as a shader of `shaderType`
// (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER). Returns 0 after logging why it failed.
static GLuint compileShaderFile(const char *filename, GLenum shaderType) {
    InputFile source = readShaderSource(filename);
    if (!source.bytes) {
        return 0;
    }
    GLuint shader = glCreateShader(shaderType);
    const GLchar *sources[] = {reinterpret_cast<const GLchar *>(source.bytes)};
    glShaderSource(shader, 1, sources, NULL);
    destroyInputFile(&source);

    glCompileShader(shader);
    GLint compileStatus = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compileStatus);
    if (compileStatus == GL_FALSE) {
        SDL_Log("Compilation of shader %s failed:\n", filename);
        logInfoLog(shader, glGetShaderiv, glGetShaderInfoLog,
                   "Couldn't get shader log; out of memory\n");
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

static void destroyShader(GLuint shader) {
    glDeleteShader(shader);
}

GLuint loadShaderProgram(const char *vertFilename, const char *fragFilename) {
    GLuint vertShader = compileShaderFile(vertFilename, GL_VERTEX_SHADER);
    if (!vertShader) {
        SDL_Log("Couldn't load vertex shader: %s\n", vertFilename);
        return 0;
    }
    GLuint fragShader = compileShaderFile(fragFilename, GL_FRAGMENT_SHADER);
    if (!fragShader) {
        SDL_Log("Couldn't load fragment shader: %s\n", fragFilename);
        destroyShader(vertShader);
        return 0;
    }

    GLuint program = glCreateProgram();
    if (!program) {
        SDL_Log("Couldn't create shader program\n");
    } else {
        glAttachShader(program, vertShader);
        glAttachShader(program, fragShader);
        glLinkProgram(program);
        GLint linkStatus = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &linkStatus);
        if (linkStatus == GL_FALSE) {
            SDL_Log("Linking shader failed (vert. shader: %s, frag. shader: %s\n", vertFilename,
                    fragFilename);
            logInfoLog(program, glGetProgramiv, glGetProgramInfoLog,
                       "Couldn't get shader link log; out of memory\n");
            glDeleteProgram(program);
            program = 0;
        }
    }

    // A linked program keeps its attached shaders alive until it is deleted itself.
    destroyShader(vertShader);
    destroyShader(fragShader);
    return program;
}

void destroyShaderProgram(GLuint program) {
    glDeleteProgram(program);
}
