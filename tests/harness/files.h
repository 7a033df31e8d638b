// files: whole files read, written and copied, for the tests and the benchmark alike; each caller
// says in its own way what a failure means to it.
#pragma once

#include <string>

// False where the file cannot be opened; then `contents` is left empty.
bool readWholeFile(const std::string &path, std::string *contents);
// False where the file cannot be written in full.
bool writeWholeFile(const std::string &path, const std::string &contents);
// False where `from` cannot be read or `to` written in full.
bool copyWholeFile(const std::string &from, const std::string &to);
