// tree: a process tree's memory, read from /proc, and its peak, sampled on a thread.
#include "tree.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// This kernel may lack /proc/PID/task/TID/children: the parents are read from every
// process's stat instead.
std::vector<pid_t> descendants(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    DIR *proc = opendir("/proc");
    while (dirent *entry = proc ? readdir(proc) : nullptr) {
        const pid_t pid = atoi(entry->d_name);
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        if (rest >> state >> parent) {
            children.emplace(parent, pid);
        }
    }
    if (proc) {
        closedir(proc);
    }
    std::vector<pid_t> tree = {root};
    for (size_t i = 0; i < tree.size(); ++i) {
        const auto [first, last] = children.equal_range(tree[i]);
        for (auto it = first; it != last; ++it) {
            tree.push_back(it->second);
        }
    }
    return tree;
}

// Pss less Pss_Shmem, or -1 where the process has gone.
long privateShareKiB(pid_t pid) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long pss = -1, shmem = 0;
    for (std::string line; std::getline(rollup, line);) {
        if (line.rfind("Pss:", 0) == 0) {
            pss = std::stol(line.substr(4));
        } else if (line.rfind("Pss_Shmem:", 0) == 0) {
            shmem = std::stol(line.substr(10));
        }
    }
    return pss < 0 ? -1 : pss - shmem;
}

bool isSharedMemory(const std::string &name) {
    for (const char *prefix : {"/memfd:", "/dev/shm/", "/SYSV", "/dev/zero"}) {
        if (name.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

using Files = std::map<std::pair<dev_t, ino_t>, long>; // KiB allocated, by file

// `link` is a /proc path to the file itself: an open descriptor or a mapping.
void addFile(Files &files, const std::string &link) {
    struct stat info;
    if (stat(link.c_str(), &info) == 0) {
        files[{info.st_dev, info.st_ino}] = long(info.st_blocks) / 2;
    }
}

// The shared-memory files the process holds open, and those it maps (a mapping outlives
// its descriptor).
void addSharedFiles(Files &files, pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    if (DIR *fds = opendir((base + "/fd").c_str())) {
        while (dirent *entry = readdir(fds)) {
            const std::string link = base + "/fd/" + entry->d_name;
            char target[4096];
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            if (n > 0 && isSharedMemory(std::string(target, size_t(n)))) {
                addFile(files, link);
            }
        }
        closedir(fds);
    }
    std::ifstream maps(base + "/maps");
    for (std::string line; std::getline(maps, line);) {
        // "start-end perms offset dev inode   name"
        std::istringstream words(line);
        std::string range, word, name;
        words >> range;
        for (int i = 0; i < 4; ++i) {
            words >> word;
        }
        std::getline(words >> std::ws, name);
        if (isSharedMemory(name)) {
            addFile(files, base + "/map_files/" + range);
        }
    }
}

} // namespace

TreeMemory treeMemory(pid_t root) {
    TreeMemory memory;
    Files files;
    for (pid_t pid : descendants(root)) {
        const long kib = privateShareKiB(pid);
        if (kib < 0) {
            continue;
        }
        memory.pssKiB += kib;
        ++memory.processes;
        addSharedFiles(files, pid);
    }
    for (const auto &[file, kib] : files) {
        memory.sharedFilesKiB += kib;
    }
    memory.totalKiB = memory.pssKiB + memory.sharedFilesKiB;
    return memory;
}

namespace {

void samplePeak(TreeSampler *sampler, pid_t root) {
    for (;;) {
        const bool last = sampler->stopping;
        const TreeMemory now = treeMemory(root);
        if (now.totalKiB > sampler->peak.totalKiB) {
            sampler->peak = now;
        }
        if (last) {
            return;
        }
        usleep(10000);
    }
}

} // namespace

std::unique_ptr<TreeSampler> startTreeSampler(pid_t root) {
    auto sampler = std::make_unique<TreeSampler>();
    sampler->thread = std::thread(samplePeak, sampler.get(), root);
    return sampler;
}

TreeMemory stopTreeSampler(std::unique_ptr<TreeSampler> sampler) {
    sampler->stopping = true;
    sampler->thread.join();
    return sampler->peak;
}
