"""page: measures the demo's web page beside a hand-written WebGL 2 page of the same visible
job (bench/page/index.html), in the same headless Chromium in one run, each served
compressed: the pages' bytes, the time from the navigation's start to the first frame shown
and to its line (as served and at 10 Mbit/s + 40 ms), and the renderer's main-thread time for
200 pointer moves at 60 Hz, early and after thousands of frames. Writes
the figures for bench/bench.cpp's report, a line each: key, label, unit and the samples, by
tabs (the samples by commas).
Usage: page.py DEMO-PAGE-FOLDER HAND-WRITTEN-PAGE-FOLDER FIGURES.tsv"""

import gzip
import os
import re
import shutil
import statistics
import sys
import tempfile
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


def main(arguments):
    if len(arguments) != 3:
        print(__doc__.rsplit("\n", 1)[-1], file=sys.stderr)
        return 2
    pages = {"demo": arguments[0], "hand-written": arguments[1]}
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
    finally:
        for server in servers.values():
            server.close()
        shutil.rmtree(work, ignore_errors=True)
    with open(arguments[2], "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
