// files: whole files read, written and copied, for the tests and the benchmark alike.
#include "files.h"

#include <fstream>
#include <sstream>

bool readWholeFile(const std::string &path, std::string *contents) {
    contents->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    *contents = bytes.str();
    return true;
}

bool writeWholeFile(const std::string &path, const std::string &contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return bool(out);
}

bool copyWholeFile(const std::string &from, const std::string &to) {
    std::string contents;
    return readWholeFile(from, &contents) && writeWholeFile(to, contents);
}
