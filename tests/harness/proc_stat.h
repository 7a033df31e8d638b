// proc_stat: a process's or a thread's line in /proc, read past its name (which may hold
// spaces and parentheses), for the tests that look at what is running.
#pragma once

#include <string>
#include <sys/types.h>

struct ProcStat {
    bool read = false; // false where the process or thread is gone (and reaped)
    std::string name;  // the program's name, without its parentheses
    char state = '?';  // 'R', 'S', 'Z', ... as in proc(5)
    long parent = 0, processGroup = 0;
    long cpuTicks = 0; // user and system time together, in clock ticks
};

// /proc/PID/stat; a zombie's is still there, with its CPU time, until it is reaped.
ProcStat readProcStat(pid_t pid);
// /proc/PID/task/THREAD/stat: one thread's state alone.
ProcStat readThreadStat(pid_t pid, pid_t thread);
