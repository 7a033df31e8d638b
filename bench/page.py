"""page: measures the demo's web page beside a hand-written WebGL 2 page of the same visible
job (bench/page/index.html), in the same headless Chromium in one run, each served
compressed: the pages' bytes, the time from the navigation's start to the first frame shown
and to its line (as served and at 10 Mbit/s + 40 ms), and the renderer's main-thread time for
200 pointer moves at 60 Hz, early and after thousands of frames; and both pages again with a
big picture in the crate's place: the first frame shown, the page's renderer's peak memory
up to it, and its memory a while after it, once its garbage is collected. Writes the figures
for bench/bench.cpp's report, a line each: key, label, unit and the samples, by tabs (the
samples by commas).
Usage: page.py DEMO-PAGE HAND-WRITTEN-PAGE BIG-DEMO-PAGE BIG-HAND-WRITTEN-PAGE FIGURES.tsv
Each a folder: the BIG ones are the same pages built with the big picture as the crate."""

import gzip
import os
import re
import shutil
import statistics
import struct
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import browser  # noqa: E402  pylint: disable=wrong-import-position

FIRST_FRAME_RUNS = 5
MOVES = 200
MOVE_RATE = 60.0
MOVE_ROUNDS = 3
# Frames drawn between the early moves and the late ones.
FRAMES_BETWEEN = 3000
# DevTools' network emulation, in bytes a second each way.
SLOW_NETWORK = {"offline": False, "latency": 40, "downloadThroughput": 10e6 / 8,
                "uploadThroughput": 10e6 / 8}
FRAME_LINE = re.compile(r"a=([0-9]+)\.000000")
# The big picture's runs, the pages in turns, after a first pair that fills the server's
# compressed copies and the page cache: one for the first frame and one for the memory each.
BIG_RUNS = 5
# How often the memory is read up to the first frame.
MEMORY_SAMPLE_S = 0.01
# After the first frame the page is left alone this long, its garbage is collected, and its
# memory is read this long after.
QUIET_AFTER_FRAME_S = 5.0
QUIET_AFTER_COLLECTION_S = 1.0
# Chromium keeps a spare renderer ready for the next navigation: without it the page's tab
# has the only renderer but the browser's own interface's, and the page's navigation from
# about:blank keeps that renderer.
ONE_RENDERER = ("SpareRendererForSitePerProcess",)


def page_bytes(folder):
    """The bytes of every file the page is made of, raw and each compressed by gzip -9."""
    raw = packed = 0
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            contents = file.read()
        raw += len(contents)
        packed += len(gzip.compress(contents, 9, mtime=0))
    return raw, packed


def frames(page):
    return [line for line in page.console("log") if FRAME_LINE.fullmatch(line)]


# The start of the page's first paint of content, once there has been one.
FIRST_PAINT = """new Promise(done => new PerformanceObserver((paints, observer) => {
    for (const paint of paints.getEntriesByName("first-contentful-paint")) {
        observer.disconnect();
        done(paint.startTime);
    }
}).observe({type: "paint", buffered: true}))"""


def first_frame_ms(url, work, network=None):
    """From the navigation's start to the first frame's line in the console, and to the
    first frame shown, in a fresh browser. The demo prints its line once its frame is swapped
    to the screen, which on a page takes a turn of the browser, the hand-written page as soon
    as it has drawn: the frame shown is the moment the two share, the browser's first paint
    of content (neither page has any before its first frame)."""
    page = browser.Browser(os.path.join(work, "chromium.log"))
    try:
        page.attach()
        if network:
            page.send("Network.enable")
            page.send("Network.emulateNetworkConditions", network)
        page.navigate(url)
        page.wait_for(lambda: frames(page), browser.HANG_GUARD)
        shown = page.evaluate(FIRST_PAINT)
        origin = page.evaluate("performance.timeOrigin")
        # The console's own time of the line: like timeOrigin, in ms since the epoch.
        for event in list(page.events):
            if event.get("method") == "Runtime.consoleAPICalled" and \
                    FRAME_LINE.fullmatch(str(event["params"]["args"][0].get("value"))):
                return event["params"]["timestamp"] - origin, shown
        raise TimeoutError("no frame on " + url)
    finally:
        page.close()


# For the moves the DevTools console is off, as for a user: it keeps and sends every line,
# which costs more the more lines there are, in any page. The frames are counted in the
# page instead, as its console.log is called.
COUNT_FRAMES = r"""(() => {
    let frames = 0;
    let waiting = [];
    const log = console.log.bind(console);
    console.log = (...args) => {
        if (/^a=[0-9]+\.000000$/.test(String(args[0]))) {
            frames += 1;
            waiting = waiting.filter(wait => frames < wait.count || wait.done());
        }
        log(...args);
    };
    window.benchFrames = count => new Promise(done => {
        waiting.push({count, done: () => done(frames)});
        waiting = waiting.filter(wait => frames < wait.count || wait.done());
    });
})();"""


def counted_frames(page, at_least):
    """The page's frames once it has drawn `at_least`."""
    return page.evaluate("benchFrames(%d)" % at_least)


def main_thread_ms(page):
    metrics = page.send("Performance.getMetrics")["metrics"]
    return 1000 * next(m["value"] for m in metrics if m["name"] == "TaskDuration")


def paced_moves_ms(page):
    """The renderer's main-thread time over MOVES moves at MOVE_RATE, once all are drawn."""
    drawn = counted_frames(page, 0)
    before = main_thread_ms(page)
    start = time.monotonic()
    for step in range(MOVES):
        time.sleep(max(0.0, start + step / MOVE_RATE - time.monotonic()))
        page.move_pointer(100 + step % 2, 100)
    counted_frames(page, drawn + MOVES)
    return main_thread_ms(page) - before


def move_costs(url, work):
    """The main-thread time of MOVES paced moves, MOVE_ROUNDS times early and again after
    FRAMES_BETWEEN more frames; and the frames drawn before the late ones."""
    page = browser.Browser(os.path.join(work, "chromium.log"))
    try:
        page.attach()
        page.send("Page.addScriptToEvaluateOnNewDocument", {"source": COUNT_FRAMES})
        page.send("Runtime.disable")
        page.send("Performance.enable")
        page.navigate(url)
        page.wait_for(lambda: any(e.get("method") == "Page.loadEventFired" for e in page.events))
        counted_frames(page, 1)
        page.settle()
        early = [paced_moves_ms(page) for _ in range(MOVE_ROUNDS)]
        drawn = counted_frames(page, 0)
        for step in range(FRAMES_BETWEEN):
            page.move_pointer(200 + step % 2, 200)
        counted_frames(page, drawn + FRAMES_BETWEEN)
        page.settle()
        before_late = counted_frames(page, 0)
        late = [paced_moves_ms(page) for _ in range(MOVE_ROUNDS)]
        return early, late, before_late
    finally:
        page.close()


def process_tree(root):
    """Each process below `root`, and `root`, by its pid: its command line, by spaces."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/stat" % entry, encoding="latin-1") as file:
                parent = int(file.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError):
            continue
        children.setdefault(parent, []).append(int(entry))
    tree = {}
    waiting = [root]
    while waiting:
        pid = waiting.pop()
        try:
            with open("/proc/%d/cmdline" % pid, encoding="latin-1") as file:
                # Chromium's children rewrite theirs as one argument with spaces.
                tree[pid] = file.read().replace("\0", " ")
        except OSError:
            continue
        waiting += children.get(pid, [])
    return tree


def page_processes(page):
    """The renderer of the page's tab and the GPU process, once each is the only one of its
    kind in the browser's tree: the browser's own interface has a renderer of its own, marked
    so. The page's WebGL work is done in the GPU process."""
    deadline = time.monotonic() + browser.HANG_GUARD
    while True:
        kinds = {"renderer": [], "gpu-process": []}
        for pid, command in process_tree(page.process.pid).items():
            arguments = command.split()
            for kind, pids in kinds.items():
                if "--type=" + kind in arguments and "--top-chrome-webui" not in arguments:
                    pids.append(pid)
        if all(len(pids) == 1 for pids in kinds.values()):
            return kinds["renderer"][0], kinds["gpu-process"][0]
        if time.monotonic() > deadline:
            raise TimeoutError("not one renderer and one GPU process: %s" % kinds)
        time.sleep(0.05)


def status_field(path, name):
    """The number after `name` in a /proc file of "Name:  123 kB" lines."""
    with open(path, encoding="latin-1") as file:
        for line in file:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    raise ValueError("no %s in %s" % (name, path))


def page_memory_kib(pid):
    """What a page makes a process of the browser hold: its anonymous pages (those it shares
    with its zygote split among them, as Pss does) and its shared-memory pages whole, which it
    shares with the browser or the GPU process for the page's pictures and commands.
    Chromium's code and files are left out: the same for every page, and their share moves
    with every other Chromium on the machine."""
    return status_field("/proc/%d/smaps_rollup" % pid, "Pss_Anon") + \
        status_field("/proc/%d/status" % pid, "RssShmem")


def sample_peaks(peaks, stop, failures):
    """Raises each of `peaks`' values to its process's page_memory_kib, every MEMORY_SAMPLE_S
    until `stop` is set, and once more then."""
    while True:
        stopping = stop.is_set()
        try:
            for pid in peaks:
                peaks[pid] = max(peaks[pid], page_memory_kib(pid))
        except (OSError, ValueError) as error:
            failures.append(error)
            return
        if stopping:
            return
        stop.wait(MEMORY_SAMPLE_S)


def memory_run(url, work):
    """In a fresh browser: the page's renderer's and the GPU process's peak memory up to the
    first frame shown, and the renderer's memory after a garbage collection
    QUIET_AFTER_FRAME_S after it, in KiB. Apart from the first frame's time: reading the
    memory so often slows a page by a few per cent."""
    page = browser.Browser(os.path.join(work, "chromium.log"), disabled_features=ONE_RENDERER)
    stop = threading.Event()
    sampler = None
    try:
        page.attach()
        processes = page_processes(page)
        peaks = dict.fromkeys(processes, 0)
        failures = []
        sampler = threading.Thread(target=sample_peaks, args=(peaks, stop, failures),
                                   daemon=True)
        sampler.start()
        page.navigate(url)
        if not page.wait_for(lambda: frames(page), browser.HANG_GUARD):
            raise TimeoutError("no frame on " + url)
        page.evaluate(FIRST_PAINT)
        stop.set()
        sampler.join(browser.HANG_GUARD)
        if failures or sampler.is_alive() or page_processes(page) != processes:
            raise RuntimeError("the page's processes could not be followed on %s: %s" %
                               (url, failures or "the page moved to others"))
        time.sleep(QUIET_AFTER_FRAME_S)
        page.send("HeapProfiler.collectGarbage")
        time.sleep(QUIET_AFTER_COLLECTION_S)
        renderer, gpu = processes
        return peaks[renderer], peaks[gpu], page_memory_kib(renderer)
    finally:
        stop.set()
        if sampler:
            sampler.join(browser.HANG_GUARD)
        page.close()


def picture_name(folder):
    """The crate's picture in a page's folder as the report names it: "8192² PNG"."""
    with open(os.path.join(folder, "crate1_diffuse.png"), "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("the big picture in %s is no PNG" % folder)
    width, height = struct.unpack(">II", head[16:24])
    return ("%d²" % width if width == height else "%d × %d" % (width, height)) + " PNG"


def main(arguments):
    if len(arguments) != 5:
        print("Usage: " + __doc__.split("Usage: ", 1)[1], file=sys.stderr)
        return 2
    pages = {"demo": arguments[0], "hand-written": arguments[1]}
    big_pages = {"demo": arguments[2], "hand-written": arguments[3]}
    names = {"demo": "the demo's page", "hand-written": "the hand-written page"}
    work = tempfile.mkdtemp(prefix="tessolume-page-bench-")
    lines = []

    def add(key, label, unit, samples):
        print("  %s: %s %s" % (label, "%.1f" % statistics.median(samples), unit), flush=True)
        lines.append("%s\t%s\t%s\t%s" % (key, label, unit, ",".join("%g" % s for s in samples)))

    for page, folder in pages.items():
        raw, packed = page_bytes(folder)
        add("page-bytes/" + page, "page files, " + names[page], "KB", [raw / 1000])
        add("page-bytes-gzip/" + page, "page files gzip -9, " + names[page], "KB", [packed / 1000])
    # Each served as a web server would: compressed where the browser takes it so.
    servers = {page: browser.PageServer(folder, browser.CompressingHandler)
               for page, folder in pages.items()}
    big_servers = {page: browser.PageServer(folder, browser.CompressingHandler)
                   for page, folder in big_pages.items()}
    try:
        for kind, network, label in (("", None, ""),
                                     ("-slow", SLOW_NETWORK, " at 10 Mbit/s + 40 ms")):
            line_samples = {page: [] for page in pages}
            shown_samples = {page: [] for page in pages}
            # The pages in turns, so that a slow spell of the machine weighs on both alike.
            for _ in range(FIRST_FRAME_RUNS):
                for page in pages:
                    line, paint = first_frame_ms(servers[page].url, work, network)
                    line_samples[page].append(line)
                    shown_samples[page].append(paint)
            for page in pages:
                add("page-first-frame%s/%s" % (kind, page),
                    "first frame shown after navigation%s, %s" % (label, names[page]), "ms",
                    shown_samples[page])
                add("page-first-line%s/%s" % (kind, page),
                    "first frame line after navigation%s, %s" % (label, names[page]), "ms",
                    line_samples[page])
        for page in pages:
            early, late, drawn = move_costs(servers[page].url, work)
            add("page-moves-early/" + page, "%d moves at 60 Hz, main-thread time, early, %s" %
                (MOVES, names[page]), "ms", early)
            add("page-moves-late/" + page, "%d moves at 60 Hz, main-thread time, after %d "
                "frames, %s" % (MOVES, drawn, names[page]), "ms", late)
        add_big_picture(add, big_servers, names, picture_name(big_pages["hand-written"]), work)
    finally:
        for server in [*servers.values(), *big_servers.values()]:
            server.close()
        shutil.rmtree(work, ignore_errors=True)
    with open(arguments[4], "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")
    return 0


def add_big_picture(add, servers, names, picture, work):
    """The big picture's figures for each page, through `add`, the pages in turns: its
    first frame shown as first_frame_ms has it, and its memory in runs of its own."""
    samples = {page: [] for page in servers}
    for turn in range(-1, BIG_RUNS):
        for page, server in servers.items():
            shown = first_frame_ms(server.url, work)[1]
            if turn >= 0:
                samples[page].append((shown, *memory_run(server.url, work)))
    for page, runs in samples.items():
        shown, renderer_peak, gpu_peak, renderer_after = zip(*runs)
        suffix = ", %s, %s" % (picture, names[page])
        add("page-big-first-frame/" + page, "first frame shown after navigation" + suffix,
            "ms", shown)
        add("page-big-peak-memory/" + page, "peak renderer memory up to the first frame" +
            suffix, "MiB", [kib / 1024 for kib in renderer_peak])
        add("page-big-memory-after/" + page, "renderer memory after a garbage collection %g s "
            "after the first frame%s" % (QUIET_AFTER_FRAME_S, suffix), "MiB",
            [kib / 1024 for kib in renderer_after])
        add("page-big-gpu-peak-memory/" + page, "peak GPU-process memory up to the first frame" +
            suffix, "MiB", [kib / 1024 for kib in gpu_peak])


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
