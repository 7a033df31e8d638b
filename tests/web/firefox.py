"""firefox: a page opened in Debian's headless Firefox ESR, driven through WebDriver BiDi (its
own protocol, over a WebSocket on 127.0.0.1), with the same methods as browser.Browser has
for Chromium. Firefox and its content processes die with it (see Firefox.close)."""

import base64
import json
import os
import re
import shutil
import subprocess
import tempfile
import threading

import browser
import websocket

# WebGL 2 on llvmpipe: headless Firefox lists Mesa's software renderer as unfit for WebGL
# unless told otherwise, and reaches it through EGL only when asked to.
WEBGL_PREFS = {"webgl.force-enabled": True}
WEBGL_ENVIRONMENT = {"MOZ_WEBGL_FORCE_EGL": "1"}

# Nothing but the page: no updates (of Firefox, add-ons or media plugins), telemetry,
# studies, remote settings, safe-browsing lists, captive-portal or connectivity checks,
# prefetching, push or location services.
# (The machine may have no network at all; a browser that waits on one is slow to start.)
QUIET_PREFS = {
    "app.update.auto": False,
    "app.update.checkInstallTime": False,
    "app.normandy.enabled": False,
    "app.shield.optoutstudies.enabled": False,
    "browser.aboutwelcome.enabled": False,
    "browser.newtabpage.enabled": False,
    "browser.region.network.url": "",
    "browser.region.update.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.provider.google4.updateURL": "",
    "browser.safebrowsing.provider.google5.updateURL": "",
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.search.update": False,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "browser.startup.page": 0,
    "browser.topsites.contile.enabled": False,
    "captivedetect.canonicalURL": "",
    "datareporting.healthreport.uploadEnabled": False,
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.usage.uploadEnabled": False,
    "dom.push.connection.enabled": False,
    "dom.push.serverURL": "",
    "extensions.blocklist.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "extensions.update.enabled": False,
    "geo.provider.network.url": "",
    "media.eme.enabled": False,
    "media.gmp-gmpopenh264.enabled": False,
    "media.gmp-manager.chromium-update-url": "",
    "media.gmp-manager.url": "",
    "media.gmp-provider.enabled": False,
    "media.gmp-widevinecdm.enabled": False,
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.predictor.enabled": False,
    "network.prefetch-next": False,
    "network.trr.mode": 5,
    "security.OCSP.enabled": 0,
    "security.remote_settings.crlite_filters.enabled": False,
    "security.remote_settings.intermediates.enabled": False,
    "services.settings.server": "data:,#remote-settings-dummy/v1",
    "toolkit.telemetry.archive.enabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.server": "data:,",
    "toolkit.telemetry.unified": False,
}



def outside_prefs(port):
    """Every request for another host through the trap on `port` (browser.OutsideTrap);
    Firefox sends none for 127.0.0.1 through a proxy, so the page is served as ever."""
    return {"network.proxy.type": 1, "network.proxy.share_proxy_settings": True,
            "network.proxy.http": "127.0.0.1", "network.proxy.http_port": port,
            "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": port}


# A release build takes services.settings.server (above) only from a profile run with this,
# and otherwise asks Mozilla's server for a hundred lists on starting; and no crash reports.
QUIET_ENVIRONMENT = {"MOZ_REMOTE_SETTINGS_DEVTOOLS": "1", "MOZ_CRASHREPORTER_DISABLE": "1"}

# Firefox names the port it chose (for --remote-debugging-port=0) on standard error.
LISTENING = re.compile(rb"WebDriver BiDi listening on ws://127\.0\.0\.1:([0-9]+)")
# The viewport, as the Chromium driver's window: room for the canvas and the lines below.
VIEWPORT = {"width": 800, "height": 800}


def plain_value(remote):
    """A value as WebDriver BiDi serialises it (each with its type beside it), as JSON would
    carry it: an array a list, an object a dict, anything else that JSON has no word for
    (undefined, a node, a function) None."""
    kind, value = remote["type"], remote.get("value")
    if kind in ("string", "boolean"):
        return value
    if kind == "number":
        # NaN, the infinities and -0 come as words, which JSON has none for but -0.
        return {"-0": 0}.get(value) if isinstance(value, str) else value
    if kind == "array":
        return [plain_value(item) for item in value]
    if kind == "object":
        return {key: plain_value(item) for key, item in value if isinstance(key, str)}
    return None


class Firefox(browser.Connection):
    """Headless Firefox with one page, and what the page said: its console messages and its
    dialogs, as WebDriver BiDi reported them, in order."""

    # With the prefs above it asks for nothing beyond the page.
    KNOWN_OUTSIDE_HOSTS = set()

    def __init__(self, log_path, pixel_ratio=1, webgl2=True):
        """Firefox writing its log to `log_path`, at `pixel_ratio` device pixels to a CSS
        pixel, with WebGL 2 or, for a page to meet its absence, without."""
        super().__init__("Firefox")
        self.outside = browser.OutsideTrap()
        self.pixel_ratio = pixel_ratio
        self.profile = tempfile.mkdtemp(prefix="tessolume-firefox-")
        prefs = {**WEBGL_PREFS, **QUIET_PREFS, **outside_prefs(self.outside.port),
                 "webgl.enable-webgl2": webgl2}
        with open(os.path.join(self.profile, "user.js"), "w", encoding="utf-8") as file:
            for name, value in prefs.items():
                file.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        # Headless needs no display: the desktop's own stays untouched.
        environment = {**{name: value for name, value in os.environ.items()
                          if name not in ("DISPLAY", "WAYLAND_DISPLAY")},
                       **WEBGL_ENVIRONMENT, **QUIET_ENVIRONMENT}
        command = ["firefox-esr", "--headless", "--no-remote", "--profile", self.profile,
                   "--remote-debugging-port=0", "about:blank"]
        self._log = open(log_path, "wb")  # pylint: disable=consider-using-with
        # Its own process group (start_new_session), which close() kills as one: the content
        # processes are in it too.
        self.process = subprocess.Popen(
            command, stdin=subprocess.DEVNULL, stdout=self._log, stderr=subprocess.PIPE,
            env=environment, preexec_fn=browser.die_with_this_thread, start_new_session=True)
        self._port = None
        self._copier = threading.Thread(target=self._copy_log, daemon=True)
        self._copier.start()
        self.context = None
        self._socket = None
        self._reader = None
        try:
            self._connect()
        except BaseException:
            self.close()
            raise

    def _copy_log(self):
        """Copies Firefox's standard error to the log, noting the port it names."""
        for line in self.process.stderr:
            self._log.write(line)
            self._log.flush()
            found = LISTENING.search(line)
            if found:
                with self._lock:
                    self._port = int(found.group(1))
                    self._lock.notify_all()
        with self._lock:
            self._port = self._port or 0
            self._lock.notify_all()

    def _connect(self):
        with self._lock:
            if not self._lock.wait_for(lambda: self._port is not None, browser.HANG_GUARD):
                raise TimeoutError("Firefox named no WebDriver BiDi port")
        if not self._port:
            raise ConnectionError("Firefox ended before it listened for WebDriver BiDi")
        self._socket = websocket.WebSocket(self._port, "/session", browser.HANG_GUARD)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # Prompts stay open until the case handles them, as a user would.
        self.send("session.new", {"capabilities": {"alwaysMatch": {
            "unhandledPromptBehavior": {"default": "ignore"}}}})
        self.send("session.subscribe",
                  {"events": ["log.entryAdded", "browsingContext.userPromptOpened"]})
        self.context = self.send("browsingContext.getTree")["contexts"][0]["context"]
        self.send("browsingContext.setViewport", {"context": self.context, "viewport": VIEWPORT,
                                                  "devicePixelRatio": self.pixel_ratio})

    def close(self):
        browser.end_process_group(self.process)
        self.outside.close()
        if self._socket:
            self._socket.close()
            self._reader.join(browser.HANG_GUARD)
        self._copier.join(browser.HANG_GUARD)
        self.process.stderr.close()
        self._log.close()
        shutil.rmtree(self.profile, ignore_errors=True)

    def _read(self):
        while True:
            try:
                message = json.loads(self._socket.receive())
            except websocket.Closed:
                break
            with self._lock:
                if message.get("type") in ("success", "error") and "id" in message:
                    self._replies[message["id"]] = message
                elif message.get("type") == "event":
                    self.events.append(message)
                self._lock.notify_all()
        self._closed_by_browser()

    def send(self, method, params=None):
        """Sends a command and returns its result."""
        command_id = self._next_command()
        self._socket.send(json.dumps({"id": command_id, "method": method,
                                      "params": params or {}}))
        reply = self._reply(command_id, method)
        if reply["type"] == "error":
            raise RuntimeError("%s: %s: %s" % (method, reply["error"], reply.get("message")))
        return reply["result"]

    def open(self, url):
        """Loads `url` in the browser's page, reporting from the start."""
        self.attach()
        self.navigate(url)

    def attach(self):
        """As Chromium's: the session reports the page's console and dialogs from its
        start."""

    def add_script_before_page(self, source):
        """Runs `source` in every page loaded from now on, before the page's own scripts."""
        # Firefox also runs it in the blank document a navigation passes through (its address
        # empty or about:blank), which Chromium does not.
        self.send("script.addPreloadScript", {
            "functionDeclaration": "() => { if (!['', 'about:blank'].includes(location.href)) {"
                                   "%s\n} }" % source, "contexts": [self.context]})

    def navigate(self, url):
        """Returns once the load has begun, as Chromium's does: a page may hold its loading
        in an alert."""
        self.send("browsingContext.navigate", {"context": self.context, "url": url,
                                               "wait": "none"})

    def console(self, *types):
        """The text of each console message of the given types ("log", "error", "info"…)."""
        with self._lock:
            return [e["params"]["text"] for e in self.events
                    if e["method"] == "log.entryAdded" and e["params"]["type"] == "console"
                    and e["params"]["method"] in types]

    def dialogs(self):
        with self._lock:
            return [e["params"]["message"] for e in self.events
                    if e["method"] == "browsingContext.userPromptOpened"]

    def accept_dialog(self):
        self.send("browsingContext.handleUserPrompt", {"context": self.context, "accept": True})

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page, once its promise (if any) is
        settled, as JSON would carry it (None for undefined), as Chromium's driver gives
        it."""
        done = self.send("script.evaluate", {"expression": expression, "awaitPromise": True,
                                             "target": {"context": self.context}})
        if done["type"] != "success":
            raise RuntimeError("%s threw %s" % (expression, done.get("exceptionDetails")))
        return plain_value(done["result"])

    def settle(self):
        """Returns once the page has run every timer it had set: the program sleeps in
        timers of at most 10 ms, so whatever input had reached it is drawn by then."""
        for _ in range(2):
            self.evaluate("new Promise(done => setTimeout(done, 100))")

    def move_pointer(self, x, y):
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": x, "y": y, "duration": 0}]}]})

    def press_key(self, key):
        """Presses and releases a key of browser.KEYS, as the focused element gets it."""
        value = browser.KEYS[key].webdriver
        self.send("input.performActions", {"context": self.context, "actions": [{
            "type": "key", "id": "keyboard",
            "actions": [{"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}]})

    def choose_file(self, selector, path):
        """Chooses the file `path` in the page's file input `selector`, as its dialog would."""
        found = self.send("script.evaluate", {
            "expression": "document.querySelector(%s)" % json.dumps(selector),
            "awaitPromise": False, "target": {"context": self.context}})
        self.send("input.setFiles", {"context": self.context, "files": [path],
                                     "element": {"sharedId": found["result"]["sharedId"]}})

    def set_screen(self, width, height, pixel_ratio, phone=True):
        """Shows the page as a screen of `width` × `height` CSS pixels at `pixel_ratio` would
        (desktop Firefox lays a page out alike on a phone's screen: `phone` changes
        nothing)."""
        del phone
        self.send("browsingContext.setViewport", {
            "context": self.context, "viewport": {"width": width, "height": height},
            "devicePixelRatio": pixel_ratio})

    def screenshot(self, width, height):
        """The page's top-left `width` × `height` pixels as PNG bytes."""
        shot = self.send("browsingContext.captureScreenshot", {
            "context": self.context, "origin": "viewport",
            "clip": {"type": "box", "x": 0, "y": 0, "width": width, "height": height}})
        return base64.b64decode(shot["data"])
