"""browser: a page served on 127.0.0.1 and opened in Debian's headless Chromium, driven
through the DevTools protocol over --remote-debugging-pipe; and what every browser's driver
shares (firefox.py is Firefox's): the trap for requests beyond the page and the end of the
browser's processes. Nothing either starts outlives it: the servers are threads of this
process and the browser dies with it (see Browser)."""

import base64
import collections
import ctypes
import fcntl
import functools
import gzip
import http.server
import json
import os
import re
import shutil
import signal
import socketserver
import subprocess
import tempfile
import threading

# A bound on every wait, there only to stop a hang: each ends as soon as its evidence is in.
HANG_GUARD = 60.0

CHROMIUM_FLAGS = [
    "--headless=new",
    # Nothing but the page: no updates, network time, sign-in, sync, hints, reports or
    # pings (OutsideTrap notes what is left).
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
    "--disable-default-apps",
    "--disable-extensions",
    "--disable-domain-reliability",
    "--disable-client-side-phishing-detection",
    "--disable-breakpad",
    "--metrics-recording-only",
    "--no-pings",
    "--no-first-run",
    "--disable-quic",
    "--remote-debugging-pipe",
    "--window-size=800,800",
]
# With the flags above, nothing but the page: no network time, hints, media router or
# translation. Chromium takes one --disable-features: a browser that turns off more adds to
# these.
DISABLED_FEATURES = ["NetworkTimeServiceQuerying", "OptimizationHints", "MediaRouter", "Translate"]


# The keys the cases press, by their DOM name: Windows's virtual key code and the DOM code
# (Chromium's DevTools protocol), WebDriver's character for the key (Firefox's BiDi), and the
# text it types.
Key = collections.namedtuple("Key", "virtual_code code webdriver text")
KEYS = {
    "Tab": Key(9, "Tab", "\ue004", ""),
    "ArrowDown": Key(40, "ArrowDown", "\ue015", ""),
    "PageDown": Key(34, "PageDown", "\ue00f", ""),
    " ": Key(32, "Space", " ", " "),
}


class PageServer:
    """Serves the files of one folder on 127.0.0.1, on a port of its own, through a handler
    of QuietHandler's kind."""

    def __init__(self, folder, handler_class=None):
        handler = functools.partial(handler_class or QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = "http://127.0.0.1:%d/index.html" % self.server.server_address[1]
        # Each request's path and the status it was answered with, in order.
        self.server.requests = []

    def requests(self):
        return list(self.server.requests)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(HANG_GUARD)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass

    def log_request(self, code="-", size="-"):
        self.server.requests.append((self.path, int(code)))


class CompressingHandler(QuietHandler):
    """Sends each file gzip'd to a browser that takes it so, as a web server would: the
    program and its data are a third of their size so. Each file is compressed once."""

    compressed = {}  # (path, size, modification time): the gzip'd bytes

    def do_GET(self):
        path = self.translate_path(self.path)
        if "gzip" not in self.headers.get("Accept-Encoding", "") or not os.path.isfile(path):
            super().do_GET()
            return
        status = os.stat(path)
        key = (path, status.st_size, status.st_mtime_ns)
        if key not in self.compressed:
            with open(path, "rb") as file:
                self.compressed[key] = gzip.compress(file.read(), 6)
        body = self.compressed[key]
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Vary", "Accept-Encoding")
        self.end_headers()
        self.wfile.write(body)


class OutsideTrap:
    """Where a browser's requests for any host but 127.0.0.1 go: a proxy on 127.0.0.1 that
    notes the first line of each (such as "CONNECT host:443 HTTP/1.1") and answers none.
    The page needs nothing from outside, and the machine may have no network."""

    def __init__(self):
        self.requests = []
        self._lock = threading.Condition()
        trap = self

        class NoteRequest(socketserver.StreamRequestHandler):
            timeout = HANG_GUARD

            def handle(self):
                try:
                    line = self.rfile.readline(4096)
                except OSError:
                    line = b""
                with trap._lock:
                    trap.requests.append(line.decode("latin-1").strip())
                    trap._lock.notify_all()

        self.server = socketserver.ThreadingTCPServer(("127.0.0.1", 0), NoteRequest)
        self.server.daemon_threads = True
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.port = self.server.server_address[1]

    def noted(self):
        with self._lock:
            return list(self.requests)

    def hosts(self):
        """The hosts of the requests noted. A connection that ended before its first line (a
        browser's speculative one, opened ahead of a request that never came) named none."""
        return {re.sub(r"^[a-z]+://", "", line.split(" ")[1] if " " in line else "")
                .split("/")[0].rsplit(":", 1)[0] for line in self.noted() if line}

    def wait_for(self, condition, timeout=HANG_GUARD):
        """Waits until `condition(noted)` holds; returns whether it did."""
        with self._lock:
            return self._lock.wait_for(lambda: condition(self.requests), timeout)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(HANG_GUARD)


def live_processes(group):
    """The processes of a process group that have not ended (a zombie has; this machine's
    init may be slow to reap one)."""
    live = []
    for entry in os.listdir("/proc"):
        try:
            with open("/proc/%s/stat" % entry, encoding="latin-1") as file:
                # After the name in parentheses: state, parent, process group.
                fields = file.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            live.append(int(entry))
    return live


def wait_until_ended(group):
    """Waits until no process of `group` runs; returns whether that came. A process may take
    a moment to die of its signal, or to notice that its parent has: the bound is a hang
    guard only."""
    for _ in range(int(HANG_GUARD / 0.05)):
        if not live_processes(group):
            return True
        threading.Event().wait(0.05)
    return False


def end_process_group(process):
    """Kills a browser's process group and waits until none of it runs."""
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    process.wait(HANG_GUARD)
    if not wait_until_ended(process.pid):
        raise TimeoutError("the browser's processes %s did not end" %
                           live_processes(process.pid))


# Loaded here, not in a forked child, where another thread may hold the loader's lock.
LIBC = ctypes.CDLL(None, use_errno=True)
PR_SET_PDEATHSIG = 1


def die_with_this_thread():
    """Run in a browser's child before exec: killed when the thread that started it ends,
    however it ends."""
    LIBC.prctl(PR_SET_PDEATHSIG, signal.SIGKILL)


class Connection:
    """What both browsers' drivers share: the replies and events the driver's reader thread
    takes in from the browser, under one lock, and the waits on them."""

    def __init__(self, name):
        self._name = name  # the browser's, for errors
        self._lock = threading.Condition()
        self._replies = {}
        self._next_id = 0
        self._closed = False  # the browser's end of the connection
        self.events = []

    def _next_command(self):
        with self._lock:
            self._next_id += 1
            return self._next_id

    def _closed_by_browser(self):
        with self._lock:
            self._closed = True
            self._lock.notify_all()

    def _reply(self, command_id, method):
        """The reply to the command `command_id`, `method`, once it has come."""
        with self._lock:
            if not self._lock.wait_for(lambda: command_id in self._replies or self._closed,
                                       HANG_GUARD):
                raise TimeoutError("no reply from %s to %s" % (self._name, method))
            if command_id not in self._replies:
                raise ConnectionError("%s ended before replying to %s" % (self._name, method))
            return self._replies.pop(command_id)

    def wait_for(self, condition, timeout=HANG_GUARD):
        """Waits until `condition()` holds, re-checked as each message comes in; returns
        whether it did."""
        with self._lock:
            return self._lock.wait_for(lambda: condition() or self._closed, timeout) and \
                condition()


class Browser(Connection):
    """Headless Chromium with one page, and what the page said: its console messages and its
    dialogs, as the DevTools protocol reported them, in order."""

    # What Debian's Chromium still asks for with every flag above (sign-in's account list
    # and one update check): they reach the trap, and nothing else does.
    KNOWN_OUTSIDE_HOSTS = {"accounts.google.com", "update.googleapis.com"}

    def __init__(self, log_path, pixel_ratio=1, webgl2=True, disabled_features=()):
        """Chromium writing its log to `log_path`, at `pixel_ratio` device pixels to a CSS
        pixel, with WebGL 2 or, for a page to meet its absence, without, and with
        `disabled_features` off beside DISABLED_FEATURES."""
        super().__init__("Chromium")
        self.outside = OutsideTrap()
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
            # It leads a process group of its own (start_new_session), which close() kills
            # as one.
            die_with_this_thread()
            os.dup2(child_read, 3)
            os.dup2(child_write, 4)

        # Chromium sends no request for 127.0.0.1 through a proxy, so the page is served as
        # ever.
        command = ["chromium", *CHROMIUM_FLAGS, "--user-data-dir=" + self.profile,
                   "--disable-features=" + ",".join([*DISABLED_FEATURES, *disabled_features]),
                   "--proxy-server=127.0.0.1:%d" % self.outside.port]
        # Chromium's sandbox refuses to start as root; anyone else keeps it.
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        command.append("--force-device-scale-factor=%g" % pixel_ratio)
        if not webgl2:
            command.append("--disable-webgl2")
        command.append("about:blank")
        with open(log_path, "wb") as log:
            self.process = subprocess.Popen(
                command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                close_fds=False, preexec_fn=in_child, start_new_session=True)
        os.close(child_read)
        os.close(child_write)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        self.session = None

    def close(self):
        end_process_group(self.process)
        self.outside.close()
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
        self._closed_by_browser()

    def send(self, method, params=None, session=True):
        """Sends a command (to the page's session unless `session` is False) and returns
        its result."""
        command_id = self._next_command()
        message = {"id": command_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        reply = self._reply(command_id, method)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]

    def open(self, url):
        """Attaches to the browser's page and loads `url` in it, reporting from the start."""
        self.attach()
        self.navigate(url)

    def attach(self):
        """Attaches to the browser's page, reporting its console and dialogs from now on."""
        pages = [t for t in self.send("Target.getTargets", session=False)["targetInfos"]
                 if t["type"] == "page"]
        self.session = self.send("Target.attachToTarget",
                                 {"targetId": pages[0]["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.send("Runtime.enable")
        self.send("Page.enable")

    def add_script_before_page(self, source):
        """Runs `source` in every page loaded from now on, before the page's own scripts."""
        self.send("Page.addScriptToEvaluateOnNewDocument", {"source": source})

    def navigate(self, url):
        navigated = self.send("Page.navigate", {"url": url})
        if "errorText" in navigated:
            raise ConnectionError("Chromium could not load %s: %s" % (url, navigated["errorText"]))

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
            self.evaluate("new Promise(done => setTimeout(done, 100))")

    def accept_dialog(self):
        self.send("Page.handleJavaScriptDialog", {"accept": True})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, once its promise (if any) is
        settled, as JSON would carry it (None for undefined)."""
        done = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                              "returnByValue": True})
        if "exceptionDetails" in done:
            raise RuntimeError("%s threw %s" % (expression, done["exceptionDetails"]))
        return done["result"].get("value")

    def move_pointer(self, x, y):
        self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y})

    def press_key(self, key):
        """Presses and releases a key of KEYS, as the focused element gets it."""
        row = KEYS[key]
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {
                "type": kind, "key": key, "code": row.code,
                "windowsVirtualKeyCode": row.virtual_code, "nativeVirtualKeyCode": row.virtual_code,
                **({"text": row.text} if kind == "keyDown" and row.text else {})})

    def choose_file(self, selector, path):
        """Chooses the file `path` in the page's file input `selector`, as its dialog would."""
        found = self.send("Runtime.evaluate",
                          {"expression": "document.querySelector(%s)" % json.dumps(selector)})
        self.send("DOM.setFileInputFiles", {"files": [path],
                                            "objectId": found["result"]["objectId"]})

    def set_screen(self, width, height, pixel_ratio, phone=True):
        """Shows the page as a screen of `width` × `height` CSS pixels at `pixel_ratio` would,
        laid out as a phone's browser does where `phone` (honouring <meta name=viewport>)."""
        self.send("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": pixel_ratio, "mobile": phone})

    def screenshot(self, width, height):
        """The page's top-left `width` × `height` pixels as PNG bytes. They must lie in the
        window: a shot beyond it resizes the view, and the page sees a new event."""
        shot = self.send("Page.captureScreenshot",
                         {"format": "png", "clip": {"x": 0, "y": 0, "width": width,
                                                    "height": height, "scale": 1}})
        return base64.b64decode(shot["data"])
