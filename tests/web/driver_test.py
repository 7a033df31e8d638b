"""driver_test: what every browser's driver promises the page's cases, in each browser: the
console lines and alerts reported by kind and in order, no request beyond the page (but a
few known ones that go nowhere), and no
process of the browser left running once the driver closes it or dies.

Run as web_test.py is (see browsers.main): `driver_test.py [--browser NAME] [CASE...]`."""

import os
import select
import shutil
import signal
import subprocess
import sys
import unittest

# The source tree stays as it is: no __pycache__ beside the modules.
sys.dont_write_bytecode = True
import browser
import browsers
import pictures

HERE = os.path.dirname(os.path.abspath(__file__))

# A page that says a line of each kind, then (later, as the demo's page does) shows an
# alert, and says one more line once the alert is dismissed.
PAGE = """<!doctype html><meta charset="utf-8"><title>driver</title><script>
console.log("one"); console.info("two"); console.error("three"); console.log("four");
setTimeout(() => { alert("Error\\n\\nA box"); console.log("after the box"); }, 0);
</script>"""


class Driver(unittest.TestCase):
    def setUp(self):
        browsers.require(self)
        self.work = browsers.work_folder(self)
        page = os.path.join(self.work, "page")
        os.makedirs(page)
        with open(os.path.join(page, "index.html"), "w", encoding="utf-8") as file:
            file.write(PAGE)
        server = browser.PageServer(page)
        self.addCleanup(server.close)
        self.url = server.url

    def open_page(self):
        page = browsers.start(self.work)
        self.addCleanup(page.close)
        page.open(self.url)
        self.assertTrue(page.wait_for(page.dialogs), "no alert")
        return page

    def test_reports_each_console_line_and_the_alert_by_kind_in_order(self):
        page = self.open_page()
        said = {kind: page.console(kind) for kind in ("log", "info", "error")}
        self.assertEqual(said, {"log": ["one", "four"], "info": ["two"], "error": ["three"]})
        self.assertEqual(page.dialogs(), ["Error\n\nA box"])
        page.accept_dialog()
        self.assertTrue(page.wait_for(lambda: "after the box" in page.console("log")),
                        "nothing after the alert was dismissed")
        self.assertEqual(page.console("log"), ["one", "four", "after the box"])

    def test_evaluate_gives_values_as_json_would(self):
        # The cases compare what the page says with Python's values, in either browser.
        cases = [("Promise.resolve(6 * 7)", 42), ("0.5", 0.5), ("'two'", "two"),
                 ("true", True), ("null", None), ("undefined", None),
                 ("[1, 'two', [false]]", [1, "two", [False]]),
                 ("({one: 1, two: {three: [3]}})", {"one": 1, "two": {"three": [3]}})]
        page = self.open_page()
        page.accept_dialog()
        for expression, value in cases:
            with self.subTest(expression=expression):
                self.assertEqual(page.evaluate(expression), value)
        with self.assertRaises(RuntimeError):
            page.evaluate("nothing.here")

    def test_a_script_before_the_page_runs_before_its_own(self):
        page = browsers.start(self.work)
        self.addCleanup(page.close)
        page.attach()
        page.add_script_before_page('console.log("zero");')
        page.navigate(self.url)
        self.assertTrue(page.wait_for(page.dialogs), "no alert")
        self.assertEqual(page.console("log"), ["zero", "one", "four"])

    def test_pixel_ratio_and_webgl2_as_asked(self):
        # The screenshot is of device pixels; a canvas asks for WebGL 2 and WebGL 1 alike.
        if not shutil.which("convert"):
            self.skipTest("convert is not installed (Debian package imagemagick), which "
                          "reads the screenshot")
        contexts = "['webgl2', 'webgl'].map(k => !!document.createElement('canvas')" \
                   ".getContext(k)).join()"
        for ratio, webgl2, seen in ((1, True, "true,true"), (2, True, "true,true"),
                                    (1, False, "false,true")):
            with self.subTest(ratio=ratio, webgl2=webgl2):
                page = browsers.start(self.work, pixel_ratio=ratio, webgl2=webgl2)
                try:
                    page.open(self.url)
                    page.wait_for(page.dialogs)
                    page.accept_dialog()
                    self.assertEqual(page.evaluate("devicePixelRatio"), ratio)
                    self.assertEqual(page.evaluate(contexts), seen)
                    shot = pictures.decode(page.screenshot(64, 48))
                    self.assertEqual(shot[:2], (64 * ratio, 48 * ratio))
                finally:
                    page.close()

    def test_asks_for_nothing_beyond_the_page_but_what_is_known(self):
        page = self.open_page()
        page.accept_dialog()
        page.settle()
        self.assertLessEqual(page.outside.hosts(), page.KNOWN_OUTSIDE_HOSTS,
                             "asked for: %r" % page.outside.noted())

    def test_a_request_beyond_the_page_goes_to_the_trap(self):
        # The neighbours of the case above, which would pass as well if the trap saw nothing.
        cases = [("http://outside.invalid/probe", "GET http://outside.invalid/probe HTTP/1.1"),
                 ("https://outside.invalid/probe", "CONNECT outside.invalid:443 HTTP/1.1")]
        page = self.open_page()
        page.accept_dialog()
        for url, request in cases:
            with self.subTest(url=url):
                page.evaluate("fetch(%r, {mode: 'no-cors'}).catch(() => 0), 0" % url)
                self.assertTrue(page.outside.wait_for(lambda noted, r=request: r in noted),
                                "the trap noted %r" % page.outside.noted())

    def test_no_process_outlives_close(self):
        page = browsers.start(self.work)
        page.open(self.url)
        page.wait_for(page.dialogs)
        page.close()
        self.assertEqual(browser.live_processes(page.process.pid), [])

    def test_no_process_outlives_the_driver_killed(self):
        # A driver killed outright (a case's time-out, say) runs no clean-up: before a page
        # and with one up, the browser must end all the same.
        for url in ("", self.url):
            with self.subTest(page=url or "none"):
                self.check_killed_driver(url)

    def check_killed_driver(self, url):
        code = ("import sys; sys.path.insert(0, %r); import browsers; browsers.CHOSEN[0] = %r\n"
                "page = browsers.start(%r)\n"
                "if %r:\n    page.open(%r); page.wait_for(page.dialogs)\n"
                "print(page.process.pid, page.profile, flush=True); sys.stdin.read()\n" %
                (HERE, browsers.CHOSEN[0], self.work, url, url))
        driver = subprocess.Popen([sys.executable, "-c", code], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE)
        try:
            ready, _, _ = select.select([driver.stdout], [], [], browser.HANG_GUARD)
            self.assertTrue(ready, "the driver did not start its browser")
            group, profile = driver.stdout.readline().decode().split()
            group = int(group)
        finally:
            driver.kill()
            driver.wait(browser.HANG_GUARD)
            driver.stdin.close()
            driver.stdout.close()
        # What the killed driver could not remove.
        self.addCleanup(shutil.rmtree, profile, ignore_errors=True)
        self.addCleanup(lambda: [os.kill(pid, signal.SIGKILL)
                                 for pid in browser.live_processes(group)])
        self.assertTrue(browser.wait_until_ended(group), "still running: %s" %
                        browser.live_processes(group))


if __name__ == "__main__":
    sys.exit(browsers.main(sys.modules[__name__], sys.argv[1:]))
