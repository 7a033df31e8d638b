// tree: the memory of a benchmarked program's whole process tree, the program and every
// process descending from it: each one's proportional share of what it maps (Pss), and the
// pages of every shared-memory file any of them holds or maps (memfd, /dev/shm, SysV),
// counted once however many share it. Sampled on a thread of its own, often enough to catch
// a peak that lasts a few tens of milliseconds.
#pragma once

#include <atomic>
#include <memory>
#include <sys/types.h>
#include <thread>

struct TreeMemory {
    long totalKiB = 0;       // the two below together
    long pssKiB = 0;         // every process's Pss, less its shared-memory mappings
    long sharedFilesKiB = 0; // the shared-memory files' pages, each file once
    int processes = 0;
};

// One sample, now; processes that end meanwhile are left out.
TreeMemory treeMemory(pid_t root);

struct TreeSampler {
    std::atomic<bool> stopping{false};
    TreeMemory peak;
    std::thread thread;
};

// Samples the tree of `root` every 10 ms until stopped.
std::unique_ptr<TreeSampler> startTreeSampler(pid_t root);
// The sample of the largest total, once a last one is taken.
TreeMemory stopTreeSampler(std::unique_ptr<TreeSampler> sampler);
