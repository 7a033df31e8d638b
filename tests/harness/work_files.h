// work_files: the scratch folders the tests run the demo in, and small file helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh, empty folder below the build tree, named after the running test:
// <build>/tests/work/<suite>.<test>.XXXXXX (or in TESSOLUME_WORK_ROOT). When the test ends it
// is removed where the test passed or skipped; where it failed it stays, named on the
// standard output, less any sparse file of a gibibyte or more.
std::string makeWorkDir();
// A fresh folder holding the demo's own three data files.
std::string makeDemoDir();

// Whole files through files.h; writing and copying fail the running test where they fail.
std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &contents);
void copyFile(const std::string &from, const std::string &to);
std::vector<std::string> splitLines(const std::string &text);

// A watch (inotify's) on what is done to the files of `dir`: `events` is its mask, such as
// IN_OPEN. -1, after failing the running test, where it cannot be set up; closed by close().
int watchFolder(const std::string &dir, uint32_t events);
// Names of the files those events have happened to since the last call, in order.
std::vector<std::string> watchedFiles(int watch);
