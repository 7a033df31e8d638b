// proc_stat: the fields of /proc/.../stat that the tests read.
#include "proc_stat.h"

#include <sstream>

#include "files.h"

static ProcStat parseStat(const std::string &path) {
    ProcStat stat;
    std::string line;
    readWholeFile(path, &line);
    // The name is in parentheses and may hold either: the last ')' ends it.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
        return stat;
    }
    stat.name = line.substr(open + 1, close - open - 1);
    std::istringstream fields(line.substr(close + 1));
    // After the name: state, parent and group (fields 3 to 5), then 6 to 13, then utime and
    // stime (fields 14 and 15).
    std::string skipped;
    if (!(fields >> stat.state >> stat.parent >> stat.processGroup)) {
        return stat;
    }
    for (int field = 6; field <= 13 && fields >> skipped; ++field) {
    }
    long user = 0, system = 0;
    if (fields >> user >> system) {
        stat.cpuTicks = user + system;
        stat.read = true;
    }
    return stat;
}

ProcStat readProcStat(pid_t pid) {
    return parseStat("/proc/" + std::to_string(pid) + "/stat");
}

ProcStat readThreadStat(pid_t pid, pid_t thread) {
    return parseStat("/proc/" + std::to_string(pid) + "/task/" + std::to_string(thread) + "/stat");
}
