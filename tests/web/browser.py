"""browser: a page served on 127.0.0.1 and opened in Debian's headless Chromium, driven
through the DevTools protocol over --remote-debugging-pipe. Nothing either starts outlives
it: the server is a thread of this process and Chromium dies with it (see Browser)."""

import base64
import ctypes
import fcntl
import functools
import http.server
import json
import os
import shutil
import signal
import subprocess
import tempfile
import threading

# A bound on every wait, there only to stop a hang: each ends as soon as its evidence is in.
HANG_GUARD = 60.0

CHROMIUM_FLAGS = [
    "--headless=new",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--no-first-run",
    "--disable-quic",
    "--remote-debugging-pipe",
    "--window-size=800,800",
]


class PageServer:
    """Serves the files of one folder on 127.0.0.1, on a port of its own, through a handler
    of QuietHandler's kind."""

    def __init__(self, folder, handler_class=None):
        handler = functools.partial(handler_class or QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(HANG_GUARD)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass


# Loaded here, not in a forked child, where another thread may hold the loader's lock.
LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


class Browser:
    """Headless Chromium with one page, and what the page said: its console messages and its
    dialogs, as the DevTools protocol reported them, in order."""

    def __init__(self, log_path, flags=()):
        """Chromium with CHROMIUM_FLAGS and `flags`, writing its log to `log_path`."""
        self.profile = tempfile.mkdtemp(prefix="tessolume-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        # Chromium reads commands from descriptor 3 and writes to 4; above 10 first, so that
        # placing one cannot overwrite the other. Only these two and the standard streams
        # are inheritable: Python opens every other descriptor close-on-exec.
        child_read = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 10)
        child_write = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(to_browser_r)
        os.close(from_browser_w)

        def in_child():
            # Killed when the thread that started it ends, however it ends; and it leads a
            # process group of its own (start_new_session), which close() kills as one.
            LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)

        command = ["chromium", *CHROMIUM_FLAGS, *flags, "--user-data-dir=" + self.profile]
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command.append("about:blank")
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                close_fds=False, preexec_fn=in_child, start_new_session=True)
        os.close(child_read)
        os.close(child_write)
        self._lock = threading.Condition()
        self._replies = {}
        self._next_id = 0
        self._closed = False  # Chromium's end of the pipe
        self.events = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    def close(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait(HANG_GUARD)
        os.close(self._to_browser)
        self._reader.join(HANG_GUARD)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self._from_browser, 1 << 16)
            if not chunk:
                break
            pending += chunk
            *messages, pending = pending.split(b"\0")
            with self._lock:
                for message in messages:
                    decoded = json.loads(message)
                    if "id" in decoded:
                        self._replies[decoded["id"]] = decoded
                    else:
                        self.events.append(decoded)
                self._lock.notify_all()
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def send(self, method, params=None, session=True):
        """Sends a command (to the page's session unless `session` is False) and returns
        its result."""
        with self._lock:
            self._next_id += 1
            command_id = self._next_id
        message = {"id": command_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        with self._lock:
            if not self._lock.wait_for(lambda: command_id in self._replies or self._closed,
                                       HANG_GUARD):
                raise TimeoutError("no reply from Chromium to " + method)
            if command_id not in self._replies:
                raise ConnectionError("Chromium ended before replying to " + method)
            reply = self._replies.pop(command_id)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]

    def open(self, url):
        """Attaches to the browser's page and loads `url` in it, reporting from the start."""
        pages = [t for t in self.send("Target.getTargets", session=False)["targetInfos"]
                 if t["type"] == "page"]
        self.session = self.send("Target.attachToTarget",
                                 {"targetId": pages[0]["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Runtime.enable")
        self.send("Page.enable")
        navigated = self.send("Page.navigate", {"url": url})
        if "errorText" in navigated:
            raise ConnectionError("Chromium could not load %s: %s" % (url, navigated["errorText"]))

    def wait_for(self, condition, timeout=HANG_GUARD):
        """Waits until `condition()` holds, re-checked as each message comes in; returns
        whether it did."""
        with self._lock:
            return self._lock.wait_for(lambda: condition() or self._closed, timeout) and \
                condition()

    def console(self, *types):
        """The text of each console message of the given types ("log", "error", "info"…)."""
        with self._lock:
            return ["".join(str(a.get("value", "")) for a in e["params"]["args"])
                    for e in self.events if e.get("method") == "Runtime.consoleAPICalled"
                    and e["params"]["type"] in types]

    def dialogs(self):
        with self._lock:
            return [e["params"]["message"] for e in self.events
                    if e.get("method") == "Page.javascriptDialogOpening"]

    def settle(self):
        """Returns once the page has run every timer it had set: the program sleeps in
        timers of at most 10 ms, so whatever input had reached it is drawn by then."""
        for _ in range(2):
            self.send("Runtime.evaluate",
                      {"expression": "new Promise(done => setTimeout(done, 100))",
                       "awaitPromise": True})

    def move_pointer(self, x, y):
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def screenshot(self, width, height):
        """The page's top-left `width` × `height` pixels as PNG bytes. They must lie in the
        window: a shot beyond it resizes the view, and the page sees a new event."""
        shot = self.send("Page.captureScreenshot",
                         {"format": "png", "clip": {"x": 0, "y": 0, "width": width,
                                                    "height": height, "scale": 1}})
        return base64.b64decode(shot["data"])
