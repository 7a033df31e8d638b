// log_lines: the demo's standard error checked against the lines it logs.
#include "log_lines.h"

#include <gtest/gtest.h>

// expectLogLines tells these two placeholders by their text, not their address, so they still work
// once copied into a list of std::string.
const char *const DRIVER_LOG = "<driver log>";
const char *const LIBPNG_LINES = "<libpng's lines>";

static bool isLibpngLine(const std::string &line) {
    return line.rfind("libpng warning: ", 0) == 0 || line.rfind("libpng error: ", 0) == 0;
}

static bool isStackDiagnostic(const std::string &line) {
    static const char *const STARTS[] = {
        "libEGL warning: ", "libEGL error: ", "MESA: ", "MESA-LOADER: ", "ZINK: ",
        "WARNING: lavapipe is not a conformant",
    };
    for (const char *start : STARTS) {
        if (line.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Keeps the order of the lines that stay. A blank line goes only when it directly follows a
// dropped libEGL line: {"libEGL warning: x", "", "INFO: a", ""} becomes {"INFO: a", ""}, since a
// blank elsewhere may belong to a driver's log.
std::vector<std::string> withoutStackDiagnostics(const std::vector<std::string> &lines) {
    std::vector<std::string> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isStackDiagnostic(lines[i])) {
            kept.push_back(lines[i]);
        } else if (lines[i].rfind("libEGL ", 0) == 0 && i + 1 < lines.size() &&
                   lines[i + 1].empty()) {
            ++i; // the blank line that ends it
        }
    }
    return kept;
}

// Between the program's part of an expected line and the start of a library's reason.
static const char LIBRARY_REASON_MARK = '\x1f';

// isLogLine splits the result at its first mark, so programPart must not contain that character
// itself.
std::string withLibraryReason(const std::string &programPart, const std::string &reasonStart) {
    return programPart + LIBRARY_REASON_MARK + reasonStart;
}

std::string imageLoadFailed(const std::string &reasonStart) {
    return withLibraryReason("Loading image crate1_diffuse.png failed with error: ", reasonStart);
}

std::string imageRefused(const std::string &reason) {
    return "Loading image crate1_diffuse.png failed with error: " + reason;
}

// Whether a line of the demo's standard error is SDL_Log's line for `text`.
static bool isLogLine(const std::string &line, const std::string &text) {
    const size_t mark = text.find(LIBRARY_REASON_MARK);
    if (mark == std::string::npos) {
        return line == "INFO: " + text;
    }
    // The mark is left out of the comparison: "failed: ", the mark and "No such" match any line
    // that starts with "INFO: failed: No such".
    const std::string start = "INFO: " + text.substr(0, mark) + text.substr(mark + 1);
    return line.rfind(start, 0) == 0;
}

void expectLogLines(const std::vector<std::string> &actual,
                    const std::vector<std::string> &expected) {
    // Index of the first actual line that no expected text has used yet.
    size_t at = 0;
    for (const std::string &text : expected) {
        // Handled before the check for a missing line, because this placeholder may match no
        // lines, even at the end of the output.
        if (text == LIBPNG_LINES) {
            while (at < actual.size() && isLibpngLine(actual[at])) {
                ++at;
            }
            continue;
        }
        // A fatal check: it returns here, so actual[at] below is never read past the end.
        ASSERT_LT(at, actual.size()) << "missing line: " << text;
        // Takes one prefixed line and every line after it up to the next "INFO: ", so libpng's
        // lines straight after a driver log count as part of it.
        if (text == DRIVER_LOG) {
            // "INFO: " alone is 6 characters, so a longer line has some log text.
            EXPECT_GT(actual[at].size(), 6u) << "empty driver log";
            EXPECT_EQ(actual[at].rfind("INFO: ", 0), 0u) << actual[at];
            // Continuation lines of the same log carry no prefix.
            for (++at; at < actual.size() && actual[at].rfind("INFO: ", 0) != 0; ++at) {
            }
            continue;
        }
        // A mismatch still uses up the line, so one extra or absent line can make the later ones
        // fail too.
        EXPECT_TRUE(isLogLine(actual[at], text))
            << "line " << at + 1 << ": " << actual[at]
            << "\nexpected: INFO: " << text.substr(0, text.find(LIBRARY_REASON_MARK))
            << (text.find(LIBRARY_REASON_MARK) == std::string::npos
                    ? ""
                    : "<the library's reason, starting with \"" +
                          text.substr(text.find(LIBRARY_REASON_MARK) + 1) + "\">");
        ++at;
    }
    EXPECT_EQ(at, actual.size()) << "unexpected line: " << (at < actual.size() ? actual[at] : "");
}
