"""web_test: the demo's web page in Debian's headless Chromium (WebGL 2 on SwiftShader) or
Firefox ESR (WebGL 2 on llvmpipe): its loop and log, the quadrant pictures (at high DPI and
at 4096² too), the shipped crate against the desktop's, start-up failures, and the page's
words where it cannot run.

Run one case as `web_test.py [--browser chromium|firefox] Class.test_name` (or none for all,
in Chromium unless named); `--list` names them (see browsers.main).
Environment: TESSOLUME_WORK_ROOT, the folder for each case's own work folder;
TESSOLUME_DIST, the folder where scripts/package.sh wrote the page's archive (dist/);
TESSOLUME_DEMO_TESTS, the desktop's demo_tests binary, which draws the desktop's crate;
TESSOLUME_WRITE_QUADRANTS, the desktop's write_quadrants, which writes its quadrant picture."""

import glob
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

# The source tree stays as it is: no __pycache__ beside the modules.
sys.dont_write_bytecode = True
import browser
import browsers
import pictures

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DATA = os.path.join(ROOT, "data")
WIDTH, HEIGHT = 640, 480
FRAME_LINE = re.compile(r"a=[0-9]+\.000000")
# The window's first events (shown, focus and the like) come one a frame, 10 ms apart.
START_UP_FRAMES = 3

# The tests' own shaders (tests/shaders/, as the desktop cases use them): the quad and the
# texture passed through, the image's first row along the quad's bottom edge.
SHADERS = os.path.join(ROOT, "tests", "shaders")
with open(os.path.join(SHADERS, "pass-through.vert"), encoding="utf-8") as file:
    PASS_THROUGH_VERT = file.read()
with open(os.path.join(SHADERS, "pass-through.frag"), encoding="utf-8") as file:
    PASS_THROUGH_FRAG = file.read()


def missing_tool():
    """Why the page can't be built or its pictures read here, or None."""
    for tool, package in (("em++", "emscripten"), ("convert", "imagemagick")):
        if not shutil.which(tool):
            return "%s is not installed (Debian package %s)" % (tool, package)
    return None


class WebTest(unittest.TestCase):
    """A case with a work folder of its own, a page of its files and the browser on it."""

    def setUp(self):
        browsers.require(self)
        why = missing_tool()
        if why:
            self.skipTest(why)
        work_root = os.environ.get("TESSOLUME_WORK_ROOT", os.path.join(ROOT, "build-web", "work"))
        os.makedirs(work_root, exist_ok=True)
        self.work = tempfile.mkdtemp(prefix=self.id().split(".", 1)[1] + ".", dir=work_root)
        self.files = os.path.join(self.work, "files")
        shutil.copytree(DATA, self.files)

    def build_page(self):
        """Builds the page of self.files in the case's folder; returns its folder."""
        page = os.path.join(self.work, "page")
        subprocess.run([os.path.join(ROOT, "scripts", "build-web.sh"), self.files, page],
                       check=True, stdout=subprocess.DEVNULL, timeout=1500)
        return page

    def serve_page(self):
        """Builds the page of self.files and serves it until the case ends; returns its
        address."""
        server = browser.PageServer(self.build_page())
        self.addCleanup(server.close)
        return server.url

    def open_page(self, **options):
        """Builds the page of self.files, serves it and opens it in a browser of its own
        (started with browsers.start's `options`), which, with the server, ends with the
        case."""
        return self.open_url(self.serve_page(), **options)

    def start_browser(self, **options):
        """The run's browser on a blank page, ending with the case."""
        self.browser = browsers.start(self.work, **options)
        self.addCleanup(self.browser.close)
        return self.browser

    def open_url(self, url, **options):
        self.start_browser(**options).open(url)
        return self.browser

    def evaluate(self, expression):
        """The value of a JavaScript expression in the page."""
        return self.browser.evaluate(expression)

    def notice(self):
        """The words the page shows above its lines, or None while it shows none."""
        return self.evaluate("(n => n.hidden ? null : n.textContent)"
                             "(document.getElementById('notice'))")

    def frame_lines(self):
        return [line for line in self.browser.console("log") if FRAME_LINE.fullmatch(line)]

    def wait_for_frames(self, count):
        """Waits for `count` frame lines, then until the page has settled; returns them."""
        self.browser.wait_for(
            lambda: len(self.frame_lines()) >= count or self.ended() is not None)
        self.assertGreaterEqual(len(self.frame_lines()), count, "%d frame lines of %d, %s" % (
            len(self.frame_lines()), count, "and the program ended: %r" %
            self.browser.console("error") if self.ended() is not None
            else "then nothing for a minute"))
        self.browser.settle()
        return self.frame_lines()

    def ended(self):
        """The status the program ended with, as the page said it, or None."""
        for line in self.browser.console("info"):
            said = re.fullmatch(r"Tessolume ended with status (-?[0-9]+)", line)
            if said:
                return int(said.group(1))
        return None

    def exit_status(self):
        self.assertTrue(self.browser.wait_for(lambda: self.ended() is not None),
                        "the program did not end")
        return self.ended()

    def keep(self, name, png):
        """Keeps the PNG bytes in the case's folder; returns where."""
        path = os.path.join(self.work, name + ".png")
        with open(path, "wb") as file:
            file.write(png)
        return path


class Loop(WebTest):
    def test_each_pointer_move_gives_one_frame_and_nothing_else_does(self):
        page = self.open_page()
        self.assertEqual(len(self.wait_for_frames(START_UP_FRAMES)), START_UP_FRAMES,
                         "frames without events")
        moves = 20
        for step in range(moves):
            page.move_pointer(100 + 10 * step, 100 + 5 * step)
        lines = self.wait_for_frames(START_UP_FRAMES + moves)
        self.assertEqual(lines, ["a=%d.000000" % n for n in range(1, START_UP_FRAMES + moves + 1)])
        self.assertEqual(page.dialogs(), [])


class QuadrantPicture(WebTest):
    """The desktop's quadrant picture through the tests' pass-through shaders, in each file
    format SDL_image decodes to another layout (BGR24 from BMP is the one the web build
    reorders before uploading), at the largest size a browser commonly takes, and at high
    DPI."""

    def write_quadrants(self, image_format, side):
        """Writes the picture as the desktop's tests do, and returns its four colours (top
        left, top right, bottom left, bottom right of the file) as (r, g, b)."""
        tool = os.environ.get("TESSOLUME_WRITE_QUADRANTS", "")
        if not os.access(tool, os.X_OK):
            self.skipTest("no write_quadrants to write the desktop's quadrant picture "
                          "(TESSOLUME_WRITE_QUADRANTS is not set: ctest sets it)")
        colours = subprocess.run(
            [tool, image_format, str(side), os.path.join(self.files, "crate1_diffuse.png")],
            check=True, stdout=subprocess.PIPE, text=True, timeout=120).stdout
        return [tuple(int(v) for v in line.split()) for line in colours.splitlines()]

    def check_quadrants(self, image_format, side=8, scale=1):
        with open(os.path.join(self.files, "Texture.vert"), "w") as file:
            file.write(PASS_THROUGH_VERT)
        with open(os.path.join(self.files, "Texture.frag"), "w") as file:
            file.write(PASS_THROUGH_FRAG)
        top_left, top_right, bottom_left, bottom_right = self.write_quadrants(image_format, side)
        page = self.open_page(pixel_ratio=scale)
        self.wait_for_frames(START_UP_FRAMES)
        png = page.screenshot(WIDTH, HEIGHT)
        shot = pictures.decode(png)
        kept = "the screenshot is " + self.keep("quadrants", png)
        self.assertEqual(shot[:2], (WIDTH * scale, HEIGHT * scale), kept)
        at = lambda x, y: pictures.pixel(shot, x, y)
        black = (0, 0, 0)
        # The quad spans the middle 90 % (at 1×, pixels 32..607 across and rows 24..455).
        first_x, last_x = 32 * scale, 608 * scale - 1
        first_y, last_y = 24 * scale, 456 * scale - 1
        for y in (first_y, 240 * scale, last_y):
            self.assertEqual(at(first_x - 1, y), black, "left margin, row %d; %s" % (y, kept))
            self.assertNotEqual(at(first_x, y), black, "left edge, row %d; %s" % (y, kept))
            self.assertNotEqual(at(last_x, y), black, "right edge, row %d; %s" % (y, kept))
            self.assertEqual(at(last_x + 1, y), black, "right margin, row %d; %s" % (y, kept))
        for x in (first_x, 320 * scale, last_x):
            self.assertEqual(at(x, first_y - 1), black, "top margin, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, first_y), black, "top edge, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, last_y), black, "bottom edge, column %d; %s" % (x, kept))
            self.assertEqual(at(x, last_y + 1), black, "bottom margin, column %d; %s" % (x, kept))
        # Texel centres a quarter of the way in from each side sample one colour exactly;
        # the image's first rows show at the bottom.
        left, right = (32 + 576 // 4) * scale, (32 + 576 * 3 // 4) * scale
        top, bottom = (24 + 432 // 4) * scale, (24 + 432 * 3 // 4) * scale
        self.assertEqual(
            [at(left, bottom), at(right, bottom), at(left, top), at(right, top)],
            [top_left, top_right, bottom_left, bottom_right], kept)

    def test_rgb24_png(self):
        self.check_quadrants("Rgb24Png")

    def test_rgba32_png(self):
        self.check_quadrants("Rgba32Png")

    def test_bgr24_bmp(self):
        self.check_quadrants("Bgr24Bmp")

    def test_4096_pixels_square(self):
        # 64 MiB of pixels, four times the heap the page once had.
        self.check_quadrants("Rgba32Png", side=4096)

    def test_device_pixel_ratio_2(self):
        # The canvas stays 640 × 480 on the page, its backing store the screen's pixels.
        self.check_quadrants("Rgb24Png", scale=2)
        self.assertEqual(self.evaluate("[canvas.width, canvas.height, canvas.clientWidth, "
                                       "canvas.clientHeight, devicePixelRatio]"),
                         [2 * WIDTH, 2 * HEIGHT, WIDTH, HEIGHT, 2])


# SwiftShader and llvmpipe both run the shaders in 32-bit floats, but filter the magnified
# crate (256 texels across 576 pixels) with weights of their own precision and round to 8
# bits each their own way: measured, a quarter of the channels differ by one and a few
# hundred of 920,000 by two. A wrong component or a misplaced picture changes channels by
# tens, and so does the light one frame on (by up to 25).
CRATE_TOLERANCE = 3
CRATE_FRAMES = 30


class ShippedCrate(WebTest):
    def desktop_crate(self):
        """The desktop's crate after CRATE_FRAMES frames on the private Xvfb, drawn by the
        desktop suite's own crate case (it keeps X11's picture in TESSOLUME_SCREENSHOT_DIR)."""
        demo_tests = os.environ.get("TESSOLUME_DEMO_TESTS", "")
        if not os.access(demo_tests, os.X_OK):
            self.skipTest("no desktop demo_tests to draw the desktop's crate "
                          "(TESSOLUME_DEMO_TESTS is not set: ctest sets it)")
        shots = os.path.join(self.work, "desktop")
        os.makedirs(shots)
        result = subprocess.run(
            [demo_tests, "--gtest_filter=Platforms/ShippedCrate.LooksAsOnX11/XWayland"],
            env={**os.environ, "TESSOLUME_SCREENSHOT_DIR": shots}, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, text=True, timeout=600)
        reference = os.path.join(shots, "crate-on-X11.png")
        if not os.path.exists(reference):
            if "[  SKIPPED ]" in result.stdout:
                self.skipTest("the desktop's crate case was skipped: " +
                              result.stdout.strip().splitlines()[-1])
            self.fail("the desktop's crate case drew no crate:\n" + result.stdout)
        with open(reference, "rb") as file:
            return reference, pictures.decode(file.read())

    def test_looks_as_on_the_desktop(self):
        desktop_png, desktop = self.desktop_crate()
        page = self.open_page()
        lines = self.wait_for_frames(START_UP_FRAMES)
        for step in range(CRATE_FRAMES - len(lines)):
            page.move_pointer(1 + step % 2, 1)
        self.assertEqual(len(self.wait_for_frames(CRATE_FRAMES)), CRATE_FRAMES)
        here_png = page.screenshot(WIDTH, HEIGHT)
        here = pictures.decode(here_png)
        page.settle()
        self.assertEqual(len(self.frame_lines()), CRATE_FRAMES, "frames drawn by the screenshot")
        shots = os.environ.get("TESSOLUME_SCREENSHOT_DIR")
        if shots:
            with open(os.path.join(shots, "crate-on-%s.png" % browsers.platform()),
                      "wb") as file:
                file.write(here_png)
        worst, where = 0, (0, 0)
        for y in range(HEIGHT):
            for x, (a, b) in enumerate(zip(desktop[2][y], here[2][y])):
                if abs(a - b) > worst:
                    worst, where = abs(a - b), (x // 3, y)
        print("largest channel difference from the desktop's crate: %d" % worst)
        if worst > CRATE_TOLERANCE:
            self.fail("at %s: desktop %s, here %s; kept %s and %s" % (
                where, pictures.pixel(desktop, *where), pictures.pixel(here, *where),
                desktop_png, self.keep("crate-actual", here_png)))


class StartUpFailure(WebTest):
    """A failure at start-up: its lines, each as passed to SDL_Log, as the console shows them
    (None stands for the driver's own log, of one line or more), its box and status 1, and
    no words of the page's own: the program has given its reason."""

    def check_failure(self, expected_lines, expected_box, before_page=None):
        """`before_page`, where given, is a script that runs in the page before its own."""
        if before_page:
            url = self.serve_page()
            page = self.start_browser()
            page.attach()
            page.add_script_before_page(before_page)
            page.navigate(url)
        else:
            page = self.open_page()
        if expected_box:
            self.assertTrue(page.wait_for(lambda: page.dialogs()), "no box")
            self.assertEqual(page.dialogs(), ["Error\n\n" + expected_box])
            # The alert holds the program until it is dismissed, as a user does.
            page.accept_dialog()
        self.assertEqual(self.exit_status(), 1)
        self.assertEqual(page.dialogs(), ["Error\n\n" + expected_box] if expected_box else [])
        self.assertEqual(self.frame_lines(), [])
        actual = page.console("error")
        at = 0
        for index, line in enumerate(expected_lines):
            self.assertLess(at, len(actual), "missing line %r in %r" % (line, actual))
            if line is None:
                following = expected_lines[index + 1] if index + 1 < len(expected_lines) else ""
                self.assertFalse(following and actual[at].startswith(following),
                                 "no driver log in %r" % actual)
                while at < len(actual) and not (following and actual[at].startswith(following)):
                    at += 1
                continue
            self.assertTrue(actual[at].startswith(line), "line %d: %r, not %r" %
                            (at + 1, actual[at], line))
            at += 1
        self.assertEqual(actual[at:], [], "lines beyond those expected")
        self.assertIsNone(self.notice())

    def test_missing_texture(self):
        os.unlink(os.path.join(self.files, "crate1_diffuse.png"))
        # SDL_image's reason follows the program's words; it starts as on the desktop.
        self.check_failure(["Loading image crate1_diffuse.png failed with error: "
                            "Couldn't open crate1_diffuse.png"], "Couldn't load texture.")

    def test_fragment_shader_that_does_not_compile(self):
        with open(os.path.join(self.files, "Texture.frag"), "w") as file:
            file.write("#version 300 es\nvoid main() { ) }\n")
        self.check_failure(["Compilation of shader Texture.frag failed:", None,
                            "Couldn't load fragment shader: Texture.frag"], None)

    def test_picture_larger_than_webgl_takes(self):
        # The driver's refusal, as on the desktop, read from the header before decoding:
        # whole files one texel too wide or too tall, in two formats.
        beyond = self.largest_texture_side() + 1
        path = os.path.join(self.files, "crate1_diffuse.png")
        cases = [("PNG too wide", lambda: pictures.write_png(path, beyond, 1, (255, 0, 0))),
                 ("PNG too tall", lambda: pictures.write_png(path, 1, beyond, (255, 0, 0))),
                 ("PPM too wide", lambda: pictures.write_ppm(path, beyond, 1, (255, 0, 0)))]
        for name, write in cases:
            with self.subTest(name):
                write()
                self.check_failure(["Creating texture crate1_diffuse.png failed, code 1281"],
                                   "Couldn't load texture.")

    def test_picture_when_the_browser_gives_no_more_memory(self):
        # A browser may refuse to grow the page's memory, short of what the program asks for:
        # the decoder's allocation fails, and so does the load, as on the desktop.
        pictures.convert(["-size", "4096x4096", "xc:red", "PNG32:" +
                          os.path.join(self.files, "crate1_diffuse.png")])
        self.check_failure(["Loading image crate1_diffuse.png failed with error: "],
                           "Couldn't load texture.", before_page="""
            WebAssembly.Memory.prototype.grow = function () {
              throw new RangeError("no more memory, as the test has it");
            };""")

    def largest_texture_side(self):
        """The MAX_TEXTURE_SIZE of this browser's WebGL 2, asked on a blank page."""
        self.open_url("about:blank")
        return self.evaluate("document.createElement('canvas').getContext('webgl2')"
                             ".getParameter(WebGL2RenderingContext.MAX_TEXTURE_SIZE)")


class PageWords(WebTest):
    """What the page says in words where the program cannot say why it does not draw."""

    def test_without_webgl_2(self):
        page = self.open_page(webgl2=False)
        self.assertTrue(page.wait_for(lambda: page.dialogs()), "no box")
        # The words come first; the box keeps the program's text.
        self.assertEqual(page.dialogs(), ["Error\n\nCouldn't create an OpenGL context."])
        errors = page.console("error")
        self.assertTrue(errors and "no WebGL 2" in errors[0], errors)
        page.accept_dialog()
        self.assertEqual(self.exit_status(), 1)
        self.assertIn("no WebGL 2", self.notice())
        self.assertEqual(self.frame_lines(), [])

    def test_opened_from_a_file(self):
        page = self.open_url("file://" + os.path.join(self.build_page(), "index.html"))
        self.assertTrue(page.wait_for(lambda: page.console("error")), "no words")
        words = self.notice()
        self.assertIn("opened from a file", words)
        self.assertIn("scripts/run-web.sh", words)
        self.assertIn("python3 -m http.server", words)
        page.settle()
        self.assertEqual(page.console("error"), [words], "the program started all the same")
        self.assertEqual(page.dialogs(), [])

    def test_abort(self):
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        # abort() throws once it has said why, as it does inside the program.
        self.evaluate("(() => { try { abort('forced by the test'); } catch (thrown) {} })()")
        self.assertTrue(page.wait_for(lambda: any("forced by the test" in line
                                                  for line in page.console("error"))))
        self.assertEqual(self.notice(), "Tessolume stopped on an error it could not "
                         "recover from: forced by the test")
        for step in range(3):
            page.move_pointer(100 + step, 100)
        page.settle()
        self.assertEqual(len(self.frame_lines()), START_UP_FRAMES, "frames after the abort")


class PageArchive(WebTest):
    """The page as scripts/package.sh archives it, unpacked and served as a user would,
    by Python's own static server."""

    def unpacked_archive(self):
        dist = os.environ.get("TESSOLUME_DIST", os.path.join(ROOT, "dist"))
        archives = glob.glob(os.path.join(dist, "tessolume-*-web.tar.gz"))
        if not archives:
            why = "no %s/tessolume-*-web.tar.gz: scripts/package.sh writes it" % dist
            if os.environ.get("TESSOLUME_SUITE_SET_UP") == "main":
                self.fail(why + ", and scripts/test.sh runs it first")
            self.skipTest(why)
        with tarfile.open(archives[0]) as archive:
            # The archive's paths as they are, where this Python can check them.
            options = {"filter": "data"} if hasattr(tarfile, "data_filter") else {}
            archive.extractall(self.work, **options)
            return os.path.join(self.work, archive.getnames()[0].split("/")[0])

    def serve(self, folder):
        """Serves the folder with `python3 -m http.server` until the case ends; returns its
        address."""
        server = subprocess.Popen(
            ["/usr/bin/python3", "-u", "-m", "http.server", "--bind", "127.0.0.1",
             "--directory", folder, "0"], stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(server.wait, 60)
        self.addCleanup(server.kill)
        # "Serving HTTP on 127.0.0.1 port 41235 (http://127.0.0.1:41235/) ...", or nothing
        # once it ends.
        said = re.search(r"\(http://[^)]*\)", server.stdout.readline())
        self.assertIsNotNone(said, "python3 -m http.server did not start")
        return said.group(0)[1:-1]

    def test_unpacked_and_served_by_a_plain_static_server_it_draws(self):
        page = self.open_url(self.serve(self.unpacked_archive()))
        self.wait_for_frames(START_UP_FRAMES)
        self.assertIsNone(self.notice())
        png = page.screenshot(WIDTH, HEIGHT)
        shot = pictures.decode(png)
        kept = "the screenshot is " + self.keep("archived-page", png)
        self.assertEqual(pictures.pixel(shot, 10, 10), (0, 0, 0), kept)
        self.assertNotEqual(pictures.pixel(shot, 320, 240), (0, 0, 0), kept)
        self.assertEqual(page.dialogs(), [])


class PageLog(WebTest):
    def test_keeps_the_latest_lines_and_the_console_all(self):
        kept = 200  # index.html's KEPT_LINES
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        moves = kept + 20
        for step in range(moves):
            page.move_pointer(100 + step % 200, 100 + step // 200)
        frames = START_UP_FRAMES + moves
        self.assertEqual(self.wait_for_frames(frames),
                         ["a=%d.000000" % n for n in range(1, frames + 1)])
        self.assertEqual(self.evaluate("document.getElementById('lines').textContent"),
                         "".join("a=%d.000000\n" % n for n in range(frames - kept + 1,
                                                                    frames + 1)))
        # The newest line in view, as a terminal shows it, once the browser has drawn.
        self.evaluate("new Promise(done => requestAnimationFrame(() => "
                      "requestAnimationFrame(done)))")
        self.assertTrue(self.evaluate("(lines => lines.scrollTop + lines.clientHeight >= "
                                      "lines.scrollHeight - 1)(document.getElementById('lines'))"),
                        "the newest line is out of view")


if __name__ == "__main__":
    sys.exit(browsers.main(sys.modules[__name__], sys.argv[1:]))
