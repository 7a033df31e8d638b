// platform/inputfile_fetch: the reader of a page's files, fetched from the page's folder by
// their names, as the desktop's program opens them in its working folder; a picture the page
// was given stands in for the file of its name.
#include <emscripten/emscripten.h>

#include "platform/inputfile.h"

// Why a fetch gave no file, as the JavaScript below answers it.
static const double FETCH_OPEN = -1, FETCH_NOT_A_FILE = -2, FETCH_READ = -3;

// The file's bytes, held by the page until taken: their count, or one of the answers above
// with the line that says why. A server's answer that is not OK (its page for a missing
// file, say) is no file; nor is a folder, to which a server redirects with a slash. The
// program waits for it (an import that sleeps, to emscripten's ASYNCIFY). The JavaScript keeps
// its own layout, which clang-format would break.
// clang-format off
EM_JS(double, fetchPageFile, (const char *name, char *error, int errorSize), {
    const file = UTF8ToString(name);
    const fail = (answer, words) => {
        stringToUTF8(words, error, errorSize);
        return answer;
    };
    const fetchFile = async () => {
        const given = Module["givenFiles"] || {};
        if (file in given) {
            Module.heldFile = given[file];
            delete given[file];
            return Module.heldFile.length;
        }
        let response;
        try {
            response = await fetch(file);
        } catch (reason) {
            return fail(-1, "Couldn't open " + file + ": the server did not answer (" + reason +
                        ")");
        }
        if (!response.ok) {
            return fail(-1, "Couldn't open " + file + ": the server answered " +
                        response.status + " " + response.statusText);
        }
        if (response.redirected && response.url.endsWith("/")) {
            return fail(-2, "it is a folder, not a file");
        }
        Module.heldFile = new Uint8Array(await response.arrayBuffer());
        return Module.heldFile.length;
    };
    return Asyncify.handleSleep(wakeUp => fetchFile()
        .catch(reason => fail(-3, "Couldn't read " + file + ": " + reason))
        .then(answer => {
            // An exit on the way ends the program here, as in a callback of the browser's.
            try {
                wakeUp(answer);
            } catch (thrown) {
                if (!thrown || thrown.name !== "ExitStatus") {
                    throw thrown;
                }
            }
        }));
});
// clang-format on

// Copies the held bytes to `to`, or lets them go where `to` is NULL.
// clang-format off
EM_JS(void, takeHeldFile, (unsigned char *to), {
    if (to) {
        HEAPU8.set(Module.heldFile, to);
    }
    Module.heldFile = null;
});
// clang-format on

InputFile readInputFile(const char *filename, long long largestBytes, const char *largestWhat) {
    InputFile file = {NULL, 0, InputFileFailure::NONE, ""};
    const double size = fetchPageFile(filename, file.error, sizeof file.error);
    if (size == FETCH_OPEN || size == FETCH_NOT_A_FILE || size == FETCH_READ) {
        file.failure = size == FETCH_OPEN         ? InputFileFailure::OPEN
                       : size == FETCH_NOT_A_FILE ? InputFileFailure::NOT_A_FILE
                                                  : InputFileFailure::READ;
        return file;
    }
    const bool admitted =
        admitInputFile(&file, filename, static_cast<long long>(size), largestBytes, largestWhat);
    takeHeldFile(admitted ? file.bytes : NULL);
    return file;
}
