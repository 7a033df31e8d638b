// files: whole files read and written, for the tests and the benchmark alike; each caller
// says in its own way what a failure means to it.
#pragma once

#include <string>

// False where the file cannot be opened; then `contents` is left empty.
bool readWholeFile(const std::string &path, std::string *contents);
// False where the file cannot be written in full.
bool writeWholeFile(const std::string &path, const std::string &contents);
