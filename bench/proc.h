// proc: what /proc says of a running process: its memory and the CPU time it has used.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>

// A KiB field of /proc/PID/status, such as "VmHWM:" (peak RSS) or "VmRSS:".
long statusKiB(pid_t pid, const char *field);

// The resident KiB of each mapping in /proc/PID/smaps, summed by what is mapped: files by
// name; "[heap]", "[anonymous]" and the like for the rest.
std::map<std::string, long> residentByMapping(pid_t pid);

// Nanoseconds on a CPU, summed over all the process's threads.
long long cpuNanoseconds(pid_t pid);
