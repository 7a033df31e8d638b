// measure: one run of a benchmarked program, and its cost in time, memory and CPU time.
#include "measure.h"

#include <csignal>
#include <unistd.h>

#include "callgrind.h"
#include "input.h"
#include "proc.h"

namespace {

// The program started, its first frame drawn, the pointer parked and the frames for the
// window's own events and that move let pass; where `treePeak` is given, the tree's peak
// memory until then.
Child startSettled(const Program &program, const std::vector<std::string> &env,
                   TreeMemory *treePeak = nullptr) {
    parkPointerAside();
    Child child = spawn({program.binary}, program.dir, env);
    std::unique_ptr<TreeSampler> sampler = treePeak ? startTreeSampler(child.pid) : nullptr;
    awaitFirstFrame(child, program);
    parkPointer();
    drain(child, 0.5);
    if (sampler) {
        *treePeak = stopTreeSampler(std::move(sampler));
    }
    return child;
}

} // namespace

const char *cacheName(Cache cache) {
    return cache == Cache::Cold ? "cold" : "warm";
}

std::vector<std::string> cacheEnvironment(const std::string &cacheRoot, const Program &program,
                                          Cache cache) {
    if (cache == Cache::Cold) {
        return {"MESA_SHADER_CACHE_DISABLE=true"};
    }
    return {"MESA_SHADER_CACHE_DISABLE=false",
            "MESA_SHADER_CACHE_DIR=" + cacheRoot + "/" + program.key};
}

void fillCache(const std::string &cacheRoot, const Program &program) {
    const std::vector<std::string> env = cacheEnvironment(cacheRoot, program, Cache::Warm);
    startupSeconds(program, env);
    // A program that gives up under callgrind's slowness fills the rest of its cache then.
    Count count;
    tryCountInstructions(program, env, 0, cacheRoot + "/" + program.key + "-filling", &count);
}

Startup startUp(const Program &program, const std::vector<std::string> &env, bool samplePeak,
                const std::string &errors, double guardSeconds) {
    parkPointerAside();
    const auto start = Clock::now();
    Child child = spawn({program.binary}, program.dir, env, errors);
    std::unique_ptr<TreeSampler> sampler = samplePeak ? startTreeSampler(child.pid) : nullptr;
    const bool drawn = awaitFirstFrameOrStop(child, guardSeconds);
    Startup startup;
    if (sampler) {
        startup.peak = stopTreeSampler(std::move(sampler));
    }
    startup.drawn = drawn;
    if (drawn) {
        startup.seconds = std::chrono::duration<double>(child.firstLine - start).count();
        // Quit, not kill, so that the shader cache's writes finish as they would for a user.
        quit(child);
    }
    startup.cpuSeconds = child.cpuSeconds;
    return startup;
}

double startupSeconds(const Program &program, const std::vector<std::string> &env) {
    const Startup startup = startUp(program, env, false);
    if (!startup.drawn) {
        fail(program.name + " drew no frame in " + program.dir);
    }
    return startup.seconds;
}

Service frameService(const Program &program, const std::vector<std::string> &env) {
    Child child = startSettled(program, env);
    const int before = child.lines;
    queuePointerMoves(400);
    const std::vector<Clock::time_point> times = awaitLines(child, before + 400, 120);
    stop(child);
    if (times.size() < 301) {
        fail(program.name + " served only " + std::to_string(times.size()) + " events");
    }
    Service service;
    for (size_t i = 101; i <= 300; ++i) {
        service.frameSeconds.push_back(
            std::chrono::duration<double>(times[i] - times[i - 1]).count());
    }
    service.framesPerSecond = 200 / std::chrono::duration<double>(times[300] - times[100]).count();
    return service;
}

Memory memoryAfterFirstFrame(const Program &program, const std::vector<std::string> &env) {
    Memory memory;
    Child child = startSettled(program, env, &memory.treePeak);
    memory.peakKiB = statusKiB(child.pid, "VmHWM:");
    memory.residentKiB = residentByMapping(child.pid);
    stop(child);
    return memory;
}

Idle idleCost(const Program &program) {
    Child child = startSettled(program, {});
    const long long before = cpuNanoseconds(child.pid);
    const int lines = child.lines;
    sleep(5);
    const long long after = cpuNanoseconds(child.pid);
    drain(child, 0.1);
    Idle idle;
    idle.cpuMs = (after - before) / 1e6;
    idle.frames = child.lines - lines;
    stop(child);
    return idle;
}

// Each backlog is queued while the program is stopped, so that all of it waits at once
// however fast the machine lets it keep up, and the queues' peak is the same each time.
Growth growthOverBacklogs(const Program &program) {
    // llvmpipe drawing on the program's own thread: its worker threads' malloc arenas
    // would grow with how the scheduler runs them, not with the program.
    Child child = startSettled(program, {"LP_NUM_THREADS=0"});
    Growth growth;
    auto queueWhileStopped = [&](int count) {
        kill(child.pid, SIGSTOP);
        queuePointerMoves(count);
        kill(child.pid, SIGCONT);
    };
    const int start = child.lines;
    queueWhileStopped(growth.events);
    awaitLines(child, start + 100);
    growth.earlyKiB = statusKiB(child.pid, "VmRSS:");
    awaitLines(child, start + growth.events);
    growth.warmKiB = statusKiB(child.pid, "VmRSS:");
    for (int backlog = 2; backlog <= 5; ++backlog) {
        parkPointer();
        drain(child, 0.5);
        growth.beforeLastKiB = statusKiB(child.pid, "VmRSS:");
        queueWhileStopped(growth.events);
        awaitLines(child, child.lines + growth.events);
        growth.lastKiB = statusKiB(child.pid, "VmRSS:");
    }
    stop(child);
    return growth;
}
