// proc: a process's memory and CPU time, read from /proc.
#include "proc.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <sstream>

#include "process.h"

// `field` includes its colon and must start the line. From "VmRSS:    5120 kB" the rest is "
// 5120 kB", where stol skips the blanks and stops at the unit, giving 5120.
long statusKiB(pid_t pid, const char *field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(strlen(field)));
        }
    }
    fail(std::string("no ") + field + " for process " + std::to_string(pid));
}

std::map<std::string, long> residentByMapping(pid_t pid) {
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> resident;
    std::string mapping;
    for (std::string line; std::getline(smaps, line);) {
        const size_t colon = line.find(':');
        // A field line such as "Rss:   12 kB" has its colon before its first space; a mapping's
        // header has a space after the address range, before the colon in its device number.
        const bool field = colon != std::string::npos && line.find(' ') > colon;
        if (!field) {
            // "start-end perms offset dev inode   name": the name is the sixth field.
            std::istringstream words(line);
            std::string word;
            for (int i = 0; i < 5; ++i) {
                words >> word;
            }
            std::getline(words >> std::ws, mapping);
            if (mapping.empty()) {
                mapping = "[anonymous]";
            }
        } else if (line.rfind("Rss:", 0) == 0) {
            // A library usually has several mappings under one name, so their sizes are added up.
            resident[mapping] += std::stol(line.substr(4));
        }
    }
    return resident;
}

long long cpuNanoseconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    DIR *dir = opendir(tasks.c_str());
    if (!dir) {
        fail("can't read " + tasks);
    }
    while (dirent *entry = readdir(dir)) {
        // Skips "." and "..", which are not threads.
        if (entry->d_name[0] == '.') {
            continue;
        }
        std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
        long long onCpu = 0;
        // The first number in schedstat is the time on a CPU in nanoseconds. A thread that ends
        // after it was listed can't be read and adds nothing.
        if (schedstat >> onCpu) {
            total += onCpu;
        }
    }
    closedir(dir);
    return total;
}
