// shader: builds a linked shader program from a vertex and a fragment shader file.
#include "shader.h"

#include <SDL.h>
#include <cstdio>
#include <cstdlib>

#include "platform/textfile.h"

// The whole file as a NUL-terminated heap string, or NULL after logging why not.
static char *readShaderSource(const char *filename) {
    FILE *stream = fopen(filename, "r");
    if (!stream) {
        SDL_Log("Can't open file: %s\n", filename);
        return NULL;
    }
    const long length = fileLength(stream);
    if (!isBufferableLength(length)) {
        SDL_Log("Can't read file: %s\n", filename);
        fclose(stream);
        return NULL;
    }
    // Zero-filled, so the text stays terminated even when text mode delivers fewer bytes.
    char *source = static_cast<char *>(calloc(static_cast<size_t>(length) + 1, 1));
    if (!source) {
        SDL_Log("Out of memory when reading file: %s\n", filename);
        fclose(stream);
        return NULL;
    }
    const bool readOk = readStream(stream, source, length);
    fclose(stream);
    if (!readOk) {
        SDL_Log("Can't read file: %s\n", filename);
        free(source);
        return NULL;
    }
    return source;
}

static void logShaderInfoLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        // GL has no log to give, so there is no buffer it could have filled.
        SDL_Log("%s\n", "");
        return;
    }
    char *log = static_cast<char *>(malloc(static_cast<size_t>(length)));
    if (!log) {
        SDL_Log("Couldn't get shader log; out of memory\n");
        return;
    }
    glGetShaderInfoLog(shader, length, &length, log);
    SDL_Log("%s\n", log);
    free(log);
}

static void logProgramInfoLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) {
        SDL_Log("%s\n", "");
        return;
    }
    char *log = static_cast<char *>(malloc(static_cast<size_t>(length)));
    if (!log) {
        SDL_Log("Couldn't get shader link log; out of memory\n");
        return;
    }
    glGetProgramInfoLog(program, length, &length, log);
    SDL_Log("%s\n", log);
    free(log);
}

// Reads `filename` whole and compiles it as a shader of `shaderType`
// (GL_VERTEX_SHADER or GL_FRAGMENT_SHADER). Returns 0 after logging why it failed.
static GLuint compileShaderFile(const char *filename, GLenum shaderType) {
    char *source = readShaderSource(filename);
    if (!source) {
        return 0;
    }
    GLuint shader = glCreateShader(shaderType);
    const GLchar *sources[] = {source};
    glShaderSource(shader, 1, sources, NULL);
    free(source);

    glCompileShader(shader);
    GLint compileStatus = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compileStatus);
    if (compileStatus == GL_FALSE) {
        SDL_Log("Compilation of shader %s failed:\n", filename);
        logShaderInfoLog(shader);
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
            logProgramInfoLog(program);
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
