// work_files: the scratch folders the tests run the demo in, and small file helpers.
#include "work_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files.h"

// Gives each test scratch folders of its own and wraps the whole-file helpers so that a failed
// write or copy fails the running test. Folder names come from the running test, or "test" outside
// one, with each slash of a parameterized name made an underscore so that it stays one path
// component. The inotify pair works in order: watchFolder opens the descriptor, watchedFiles
// drains it.
static std::string testName() {
    const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "test";
    for (char &c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    return name;
}

std::string makeWorkDir() {
    const std::string root = TESSOLUME_WORK_ROOT;
    // The result is ignored because the root usually exists already; if it can't be made, mkdtemp
    // fails below.
    mkdir(root.c_str(), 0755);
    std::string pattern = root + "/" + testName() + ".XXXXXX";
    // mkdtemp writes the unique suffix over the X's in place, so `pattern` becomes the folder's
    // path.
    if (!mkdtemp(&pattern[0])) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
    }
    return pattern;
}

std::string makeDemoDir() {
    const std::string dir = makeWorkDir();
    for (const char *file : {"Texture.vert", "Texture.frag", "crate1_diffuse.png"}) {
        copyFile(std::string(TESSOLUME_DATA_DIR) + "/" + file, dir + "/" + file);
    }
    return dir;
}

std::string readFile(const std::string &path) {
    std::string contents;
    readWholeFile(path, &contents);
    return contents;
}

void writeFile(const std::string &path, const std::string &contents) {
    if (!writeWholeFile(path, contents)) {
        ADD_FAILURE() << "couldn't write " << path;
    }
}

void copyFile(const std::string &from, const std::string &to) {
    if (!copyWholeFile(from, to)) {
        ADD_FAILURE() << "couldn't copy " << from << " to " << to;
    }
}

// Blank lines are kept, but a final newline adds none: "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int watchFolder(const std::string &dir, uint32_t events) {
    // Non-blocking, so that watchedFiles' read fails once the queue is empty instead of waiting
    // for another event.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, dir.c_str(), events) < 0) {
        ADD_FAILURE() << "inotify on " << dir << ": " << strerror(errno);
        if (watch >= 0) {
            close(watch);
        }
        return -1;
    }
    return watch;
}

std::vector<std::string> watchedFiles(int watch) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<inotify_event *>(p);
            // Events on the folder itself carry no name.
            if (event->len > 0) {
                names.emplace_back(event->name);
            }
            // `len` counts the name's padding NULs too: "Texture.vert" takes 16 bytes, so the step
            // is 32.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}
