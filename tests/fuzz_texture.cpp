// fuzz_texture: the texture loader fed any bytes as crate1_diffuse.png, on SDL's offscreen
// driver with a real GLES context. Built with libFuzzer by scripts/fuzz.sh; built without
// it, its main replays the files and folders it is given once each, as the suite does with
// tests/fuzz-corpus/. Every input must end in a texture or a clean failure: no crash, hang,
// sanitizer report, GL error or changed unpack alignment.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "offscreen_gl.h"
#include "texture.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!createOffscreenGl(2).context) {
        fprintf(stderr, "no GLES context: %s\n", SDL_GetError());
        abort();
    }
    // The loader opens its file by name, from a folder of the process's own, in TMPDIR:
    // scripts/fuzz.sh gives its jobs a folder that it removes, as one ended by a fault or a
    // timeout leaves its own behind.
    const char *temporary = getenv("TMPDIR");
    static std::string folder =
        std::string(temporary ? temporary : "/tmp") + "/tessolume-fuzz.XXXXXX";
    if (!mkdtemp(&folder[0]) || chdir(folder.c_str()) != 0) {
        perror("scratch folder");
        abort();
    }
    atexit([] {
        unlink((folder + "/crate1_diffuse.png").c_str());
        rmdir(folder.c_str());
    });
#ifdef TESSOLUME_LIBFUZZER
    // The log lines are the loader's business, and millions of them would slow the run.
    SDL_LogSetOutputFunction([](void *, int, SDL_LogPriority, const char *) {}, nullptr);
#endif
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FILE *file = fopen("crate1_diffuse.png", "wb");
    if (!file || fwrite(data, 1, size, file) != size || fclose(file) != 0) {
        perror("crate1_diffuse.png");
        abort();
    }
    const GLuint texture = loadTexture("crate1_diffuse.png");
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR || alignment != 4) {
        fprintf(stderr, "after the load: GL error %u, unpack alignment %d\n", error, alignment);
        abort();
    }
    if (texture) {
        destroyTexture(texture);
    }
    return 0;
}

#ifndef TESSOLUME_LIBFUZZER
static std::vector<char> readWhole(const std::string &path) {
    std::vector<char> bytes;
    if (FILE *file = fopen(path.c_str(), "rb")) {
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, file)) > 0;) {
            bytes.insert(bytes.end(), buffer, buffer + n);
        }
        fclose(file);
    }
    return bytes;
}

// A file, or the files of a folder, in name order.
static std::vector<std::string> inputsOf(const std::string &path) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return {path};
    }
    std::vector<std::string> files;
    struct dirent **entries = nullptr;
    const int count = scandir(path.c_str(), &entries, nullptr, alphasort);
    for (int i = 0; i < count; ++i) {
        if (entries[i]->d_name[0] != '.') {
            files.push_back(path + "/" + entries[i]->d_name);
        }
        free(entries[i]);
    }
    free(entries);
    return files;
}

int main(int argc, char **argv) {
    std::vector<std::string> inputs;
    char started[4096];
    if (!getcwd(started, sizeof started)) {
        perror("getcwd");
        return 1;
    }
    for (int i = 1; i < argc; ++i) {
        // Relative to where we were started, before the scratch folder is entered.
        const std::string path = argv[i][0] == '/' ? argv[i] : std::string(started) + "/" + argv[i];
        for (const std::string &input : inputsOf(path)) {
            inputs.push_back(input);
        }
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const std::string &input : inputs) {
        const std::vector<char> bytes = readWhole(input);
        printf("%s (%zu bytes)\n", input.c_str(), bytes.size());
        fflush(stdout);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    }
    printf("replayed %zu inputs\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}
#endif
