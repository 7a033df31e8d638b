// work_files: the scratch folders the tests run the demo in, and small file helpers.
#include "work_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files.h"
#include "test_variables.h"

// Parameterised tests have slashes in their names, as in Platforms/RunningDemo.X/X11; turned to
// underscores, they leave one folder name rather than a path of folders that don't exist. Outside
// a running test gtest has no test info, and the name is "test".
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

// The work folders the running test has made.
static std::vector<std::string> &testWorkDirs() {
    static std::vector<std::string> dirs;
    return dirs;
}

// An entry already gone counts as removed. Any other failure returns -1, which ends nftw's walk
// and becomes its result, with errno left for OnTestEnd's message.
static int removeEntry(const char *path, const struct stat *, int, struct FTW *) {
    return remove(path) == 0 || errno == ENOENT ? 0 : -1;
}

// A sparse file of terabytes (the tests make some) left in a kept folder trips up whatever
// reads the folder later by its size: tar, du --apparent-size, a backup.
static const off_t LARGEST_KEPT_FILE = off_t(1) << 30;
// Global because nftw hands its callback no argument of the caller's; keepWorkDir empties it
// before each walk.
static std::vector<std::string> largeFiles;

static int noteLargeFile(const char *path, const struct stat *info, int type, struct FTW *) {
    // st_size is the apparent size, so a sparse file counts in full however few blocks it has.
    if (type == FTW_F && S_ISREG(info->st_mode) && info->st_size >= LARGEST_KEPT_FILE) {
        largeFiles.emplace_back(path);
    }
    return 0;
}

// Keeps a failed test's folder, for its output, less its sparse giants.
static void keepWorkDir(const std::string &dir) {
    largeFiles.clear();
    nftw(dir.c_str(), noteLargeFile, 16, FTW_PHYS);
    std::string removed;
    for (const std::string &file : largeFiles) {
        if (unlink(file.c_str()) == 0) {
            // The path below the folder, past its slash: /w/a.X1/big.png in /w/a.X1 gives big.png.
            removed += " " + file.substr(dir.size() + 1);
        }
    }
    std::printf("The failed test's work folder stays: %s%s%s\n", dir.c_str(),
                removed.empty() ? "" : " (less its files of a gibibyte or more:",
                removed.empty() ? "" : (removed + ")").c_str());
}

// At each test's end: its work folders go where it passed or skipped, and stay where it
// failed.
class WorkDirTidier : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo &info) override {
        for (const std::string &dir : testWorkDirs()) {
            if (info.result()->Failed()) {
                keepWorkDir(dir);
            } else if (nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
                std::printf("Couldn't remove the work folder %s: %s\n", dir.c_str(),
                            strerror(errno));
            }
        }
        testWorkDirs().clear();
    }
};

std::string makeWorkDir() {
    // gtest owns and deletes the listener.
    static const bool tidied = [] {
        // The static's initialiser runs once per process, so however many folders are made, one
        // listener handles them.
        testing::UnitTest::GetInstance()->listeners().Append(new WorkDirTidier);
        return true;
    }();
    (void)tidied;
    const std::string root =
        valueOf(WORK_ROOT).empty() ? std::string(TESSOLUME_WORK_ROOT) : valueOf(WORK_ROOT);
    // The result goes unchecked since the root usually exists already; where it could not be made,
    // mkdtemp fails and reports it.
    mkdir(root.c_str(), 0755);
    std::string pattern = root + "/" + testName() + ".XXXXXX";
    // mkdtemp writes the real suffix over the X's in place, so from here on `pattern` is the
    // folder's path.
    if (!mkdtemp(&pattern[0])) {
        ADD_FAILURE() << "mkdtemp " << pattern << ": " << strerror(errno);
        return pattern;
    }
    testWorkDirs().push_back(pattern);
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
    // Unlike writeFile, a failed read does not fail the test.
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

// A final newline adds no empty line, but blank lines within count: "a\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

int watchFolder(const std::string &dir, uint32_t events) {
    // Without IN_NONBLOCK, watchedFiles would block once the queue is empty; IN_CLOEXEC keeps the
    // watch out of programs the tests execute.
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
    // One read returns several whole events; the loop ends when read gives -1 with none left
    // queued.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
        for (char *p = buffer; p < buffer + n;) {
            const auto *event = reinterpret_cast<inotify_event *>(p);
            // Events on the watched folder itself carry no name.
            if (event->len > 0) {
                names.emplace_back(event->name);
            }
            // `len` includes the null bytes padding the name, so the step lands on the next
            // event's header.
            p += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}
