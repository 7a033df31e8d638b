"""web_test: the demo's web page in Debian's headless Chromium (WebGL 2 on SwiftShader) or
Firefox ESR (WebGL 2 on llvmpipe): its loop and log, the quadrant pictures (at high DPI and
at 4096² too, on a phone's screen and after a pixel-ratio change), the shipped crate against
the desktop's, the keys, start-up failures and missing files, a lost WebGL context, a clean
page, the page's words where it cannot run, and a picture of the user's in the crate's place.

Run one case as `web_test.py [--browser chromium|firefox] Class.test_name` (or none for all,
in Chromium unless named); `--list` names them (see browsers.main).
Environment: TESSOLUME_WORK_ROOT, the folder for each case's own work folder;
TESSOLUME_DIST, the folder where scripts/package.sh wrote the page's archive (dist/);
TESSOLUME_DEMO_TESTS, the desktop's demo_tests binary, which draws the desktop's crate;
TESSOLUME_WRITE_QUADRANTS, the desktop's write_quadrants, which writes its quadrant picture."""

import base64
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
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
        self.work = browsers.work_folder(self)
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

    def until(self, expression):
        """Waits until a JavaScript expression in the page is true (the page is asked again
        every 50 ms; the bound is a hang guard only); returns whether it came."""
        deadline = time.monotonic() + browser.HANG_GUARD
        while time.monotonic() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.05)
        return False

    def exit_status(self):
        self.assertTrue(self.browser.wait_for(lambda: self.ended() is not None),
                        "the program did not end")
        return self.ended()

    def use_pass_through_shaders(self):
        """Gives the page the tests' pass-through shaders, which show a texel as it is."""
        for name, source in (("Texture.vert", PASS_THROUGH_VERT),
                             ("Texture.frag", PASS_THROUGH_FRAG)):
            with open(os.path.join(self.files, name), "w") as file:
                file.write(source)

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

    def check_quadrants(self, image_format, side=8, scale=1, width=WIDTH, screen=None):
        """The picture on a canvas shown `width` CSS pixels wide at `scale` device pixels to
        one, where `screen`, if given, is a function that takes the open page there (the
        browser starts at `scale` otherwise)."""
        self.use_pass_through_shaders()
        top_left, top_right, bottom_left, bottom_right = self.write_quadrants(image_format, side)
        page = self.open_page(pixel_ratio=1 if screen else scale)
        self.wait_for_frames(START_UP_FRAMES)
        height = width * HEIGHT // WIDTH
        if screen:
            screen(page)
            # The backing store follows the size shown; a frame drawn then fills it.
            self.assertTrue(self.until("canvas.width === %d && canvas.height === %d" %
                                       (width * scale, height * scale)),
                            "the canvas's backing store stayed %r" %
                            self.evaluate("[canvas.width, canvas.height]"))
            drawn = len(self.frame_lines())
            page.move_pointer(width // 2, height // 2)
            self.wait_for_frames(drawn + 1)
        png = page.screenshot(width, height)
        shot = pictures.decode(png)
        kept = "the screenshot is " + self.keep("quadrants", png)
        self.assertEqual(shot[:2], (width * scale, height * scale), kept)
        at = lambda x, y: pictures.pixel(shot, x, y)
        black = (0, 0, 0)
        # The quad spans the middle 90 % (at 640 × 480, pixels 32..607 across and rows
        # 24..455); the sizes the cases take put its edges on whole pixels.
        across, down = width * scale, height * scale
        first_x, last_x = across // 20, across * 19 // 20 - 1
        first_y, last_y = down // 20, down * 19 // 20 - 1
        for y in (first_y, down // 2, last_y):
            self.assertEqual(at(first_x - 1, y), black, "left margin, row %d; %s" % (y, kept))
            self.assertNotEqual(at(first_x, y), black, "left edge, row %d; %s" % (y, kept))
            self.assertNotEqual(at(last_x, y), black, "right edge, row %d; %s" % (y, kept))
            self.assertEqual(at(last_x + 1, y), black, "right margin, row %d; %s" % (y, kept))
        for x in (first_x, across // 2, last_x):
            self.assertEqual(at(x, first_y - 1), black, "top margin, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, first_y), black, "top edge, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, last_y), black, "bottom edge, column %d; %s" % (x, kept))
            self.assertEqual(at(x, last_y + 1), black, "bottom margin, column %d; %s" % (x, kept))
        # Texel centres a quarter of the way in from each side sample one colour exactly;
        # the image's first rows show at the bottom.
        quad_across, quad_down = last_x + 1 - first_x, last_y + 1 - first_y
        left, right = first_x + quad_across // 4, first_x + quad_across * 3 // 4
        top, bottom = first_y + quad_down // 4, first_y + quad_down * 3 // 4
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

    def test_pixel_ratio_changed_after_load(self):
        # A zoom to 200 % or a move to a screen of twice the pixels, once the picture is up.
        self.check_quadrants("Rgb24Png", scale=2,
                             screen=lambda page: page.set_screen(800, 800, 2, phone=False))

    def test_phone_screen(self):
        # 360 CSS pixels across at 2 device pixels each: the canvas fits across, keeping its
        # shape, and its backing store is the screen's pixels for the size shown.
        self.check_quadrants("Rgb24Png", scale=2, width=360,
                             screen=lambda page: page.set_screen(360, 740, 2))
        self.assertEqual(self.evaluate("[canvas.clientWidth, canvas.clientHeight, "
                                       "document.documentElement.clientWidth, "
                                       "document.documentElement.scrollWidth]"),
                         [360, 270, 360, 360], "laid out wider than the screen")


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
    the page's words giving the program's reason; the console has each line as the program
    wrote it but for SDL's priority, and no empty line."""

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
        written = [line for line in self.evaluate(
            "document.getElementById('lines').textContent").split("\n")
                   if line and not line.startswith("(ended with status")]
        self.assertEqual(actual, [re.sub("^INFO: ", "", line) for line in written],
                         "the console's lines against the page's, as written")
        words = self.notice()
        self.assertIsNotNone(words, "no words on the page")
        self.assertTrue(words.startswith("Tessolume could not start. It said:\n"), words)
        for line in expected_lines:
            self.assertIn(line or "", words)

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

    def test_vertex_shader_missing(self):
        os.unlink(os.path.join(self.files, "Texture.vert"))
        self.check_failure(["Can't open file: Texture.vert",
                            "Couldn't load vertex shader: Texture.vert"], None)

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
        # the allocation for the file fails, and so does the load, as on the desktop. (A
        # picture the browser decodes keeps its pixels out of the program's memory.)
        pictures.write_ppm(os.path.join(self.files, "crate1_diffuse.png"), 4096, 4096,
                           (255, 0, 0))
        self.check_failure(["Loading image crate1_diffuse.png failed with error: "],
                           "Couldn't load texture.", before_page="""
            WebAssembly.Memory.prototype.grow = function () {
              throw new RangeError("no more memory, as the test has it");
            };""")

    def test_picture_the_browser_would_decode_to_another_layout(self):
        # The browser decodes every picture to RGBA; the desktop's decoder gives these 8-bit
        # indices, which the texture refuses, and the page refuses them alike, undecoded.
        path = os.path.join(self.files, "crate1_diffuse.png")
        cases = [("paletted PNG", ["xc:rgb(200,40,80)", "PNG8:" + path]),
                 ("grey PNG", ["xc:rgb(90,90,90)", "-define", "png:color-type=0", "PNG:" + path]),
                 ("grey JPEG", ["xc:rgb(90,90,90)", "-colorspace", "Gray", "JPEG:" + path])]
        for name, arguments in cases:
            with self.subTest(name):
                pictures.convert(["-size", "16x16", *arguments])
                self.check_failure(["Can't load image crate1_diffuse.png; it isn't a 24/32-bit "
                                    "image"], "Couldn't load texture.")

    def test_picture_the_browser_cannot_decode(self):
        # Its header is whole, and declares a size WebGL takes; it has no image data (a file
        # cut short in its data, some browsers show as far as it goes).
        path = os.path.join(self.files, "crate1_diffuse.png")
        pictures.write_png(path, 64, 64, (255, 0, 0))
        with open(path, "rb") as file:
            whole = file.read()
        with open(path, "wb") as file:
            file.write(whole[:33] + whole[-12:])  # the signature, IHDR and IEND
        self.check_failure(["Loading image crate1_diffuse.png failed with error: the browser "
                            "could not decode it ("], "Couldn't load texture.")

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
        self.evaluate("(() => { try { Module.abort('forced by the test'); } "
                      "catch (thrown) {} })()")
        self.assertTrue(page.wait_for(lambda: any("forced by the test" in line
                                                  for line in page.console("error"))))
        self.assertEqual(self.notice(), "Tessolume stopped on an error it could not "
                         "recover from: forced by the test")
        for step in range(3):
            page.move_pointer(100 + step, 100)
        page.settle()
        self.assertEqual(len(self.frame_lines()), START_UP_FRAMES, "frames after the abort")


class ChosenPicture(WebTest):
    """A picture of the user's, chosen with the page's button or dropped on the page, in the
    place of crate1_diffuse.png: the program starts again with it, through its own loader
    and its checks. Through the tests' pass-through shaders, so that a picture of one colour
    shows as it is in the middle of the quad."""

    MIDDLE = (WIDTH // 2, HEIGHT // 2)

    def setUp(self):
        super().setUp()
        self.use_pass_through_shaders()
        self.page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)

    def starts(self):
        return [line for line in self.frame_lines() if line == "a=1.000000"]

    def endings(self):
        return [line for line in self.browser.console("info") if line.startswith("Tessolume ended")]

    def picture(self, name, write, *arguments):
        """A file of the user's, `name`, written by `write(path, *arguments)`; returns its path."""
        path = os.path.join(self.work, name)
        write(path, *arguments)
        return path

    def choose(self, path):
        self.assertTrue(self.until("!choice.hidden"), "no button to choose a picture with")
        self.page.choose_file("#chooser", path)

    def drop(self, path):
        """Drops the file on the canvas as a user's drag from a file manager would; returns
        whether the page took the drag over it (so that the browser lets it drop there)."""
        with open(path, "rb") as file:
            data = base64.b64encode(file.read()).decode()
        return self.evaluate("""((name, data) => {
            const files = new DataTransfer();
            files.items.add(new File([Uint8Array.from(atob(data), c => c.charCodeAt(0))], name));
            const drag = type => !canvas.dispatchEvent(new DragEvent(type, {
              bubbles: true, cancelable: true, dataTransfer: files}));
            return drag("dragover") && drag("drop");
        })(%s, %s)""" % (json.dumps(os.path.basename(path)), json.dumps(data)))

    def wait_for_start(self, count):
        """Waits for the `count`th start's first frames; returns the page's top as a picture."""
        self.assertTrue(self.browser.wait_for(lambda: len(self.starts()) >= count),
                        "no new start; the page said %r" % self.browser.console("error"))
        self.assertEqual(len(self.starts()), count)
        self.browser.settle()
        png = self.page.screenshot(WIDTH, HEIGHT)
        self.kept = "the screenshot is " + self.keep("start-%d" % count, png)
        return pictures.decode(png)

    def check_shows(self, shot, colour):
        self.assertEqual(pictures.pixel(shot, *self.MIDDLE), colour, self.kept)
        self.assertEqual(pictures.pixel(shot, 10, 10), (0, 0, 0), self.kept)
        self.assertIsNone(self.notice())
        # One instance alone draws: one frame a move, and one canvas on the page.
        drawn = len(self.frame_lines())
        self.page.move_pointer(200 + len(self.starts()), 200)  # a place it was not before
        self.assertTrue(self.page.wait_for(lambda: len(self.frame_lines()) > drawn), "no frame")
        self.page.settle()
        self.assertEqual(len(self.frame_lines()), drawn + 1, "frames of an instance left over")
        self.assertEqual(self.evaluate("document.querySelectorAll('canvas').length"), 1)

    def test_a_chosen_then_a_dropped_picture_each_take_the_crates_place(self):
        red, blue = (255, 0, 0), (0, 64, 255)
        crate = pictures.pixel(self.wait_for_start(1), *self.MIDDLE)
        self.assertNotIn(crate, (red, blue), "the crate's middle is a chosen colour")
        self.choose(self.picture("red.png", pictures.write_png, 64, 48, red))
        self.check_shows(self.wait_for_start(2), red)
        # The first ended as a quit ends it, and the page says where the picture went.
        self.assertEqual(self.endings(), ["Tessolume ended with status 0"])
        self.assertIn("(starting again with the picture red.png in the place of "
                      "crate1_diffuse.png)\n", self.evaluate("lines.textContent"))
        self.assertTrue(self.drop(self.picture("blue.ppm", pictures.write_ppm, 8, 8, blue)),
                        "the page did not take the drop")
        self.check_shows(self.wait_for_start(3), blue)
        self.assertEqual(self.endings(), ["Tessolume ended with status 0"] * 2)
        self.assertEqual(self.page.dialogs(), [])

    def test_a_refused_picture_is_said_in_words_and_another_then_shows(self):
        def write_text(path):
            with open(path, "w", encoding="utf-8") as file:
                file.write("no picture\n")

        beyond = self.evaluate("canvas.getContext('webgl2')"
                               ".getParameter(WebGL2RenderingContext.MAX_TEXTURE_SIZE)") + 1
        refused = [
            ("wide.png", lambda path: pictures.write_png(path, beyond, 1, (255, 0, 0)),
             self.choose, "Creating texture crate1_diffuse.png failed, code 1281"),
            ("notes.txt", write_text, self.drop,
             "Loading image crate1_diffuse.png failed with error: "),
        ]
        for start, (name, write, give, line) in enumerate(refused, 2):
            with self.subTest(name):
                give(self.picture(name, write))
                self.assertTrue(self.page.wait_for(lambda: len(self.page.dialogs()) == start - 1),
                                "no box")
                self.assertEqual(self.page.dialogs()[-1], "Error\n\nCouldn't load texture.")
                self.page.accept_dialog()
                # The crate's instance ended to let it start, as a quit ends it.
                self.assertTrue(self.page.wait_for(lambda: len(self.endings()) == start))
                self.assertEqual(self.endings(), ["Tessolume ended with status 0"] +
                                 ["Tessolume ended with status 1"] * (start - 1))
                self.assertTrue(self.until("!notice.hidden"), "no words")
                words = self.notice()
                self.assertTrue(words.startswith(
                    "Tessolume could not start with the picture %s in the place of "
                    "crate1_diffuse.png. It said:\n%s" % (name, line)), words)
        green = (0, 200, 0)
        self.choose(self.picture("green.png", pictures.write_png, 16, 16, green))
        self.check_shows(self.wait_for_start(2), green)


class BrowserDecoded(WebTest):
    """The formats the browser decodes for the page, through the tests' pass-through
    shaders, each as the desktop would show it: in the middle of the quad, the colour of a
    picture of one colour, or the left and right quarters of one of two halves."""

    def check_shows(self, write, left, right, tolerance=0):
        self.use_pass_through_shaders()
        write(os.path.join(self.files, "crate1_diffuse.png"))
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        self.assertIsNone(self.notice())
        png = page.screenshot(WIDTH, HEIGHT)
        shot = pictures.decode(png)
        kept = "the screenshot is " + self.keep("shown", png)
        for x, colour in ((WIDTH // 3, left), (WIDTH * 2 // 3, right)):
            shown = pictures.pixel(shot, x, HEIGHT // 2)
            self.assertTrue(all(abs(a - b) <= tolerance for a, b in zip(shown, colour)),
                            "%r, not %r, at x = %d; %s" % (shown, colour, x, kept))

    def test_jpeg(self):
        # Without chroma subsampling, at the highest quality: within a step or two.
        colour = (200, 40, 80)
        self.check_shows(lambda path: pictures.convert(
            ["-size", "16x16", "xc:rgb%r" % (colour,), "-quality", "100", "-sampling-factor",
             "1x1", "JPEG:" + path]), colour, colour, tolerance=3)

    def test_jpeg_turned_by_its_exif_orientation(self):
        # The desktop's decoder shows the stored pixels as they are, whatever the photograph's
        # orientation says (here: turned a quarter, as a phone held upright writes it): so
        # does the page.
        red, blue = (255, 0, 0), (0, 0, 255)

        def write(path):
            jpeg = pictures.convert(["-size", "16x16", "xc:red", "-size", "16x16", "xc:blue",
                                     "+append", "-quality", "100", "-sampling-factor", "1x1",
                                     "JPEG:-"])
            with open(path, "wb") as file:
                file.write(pictures.with_exif_orientation(jpeg, 6))
        self.check_shows(write, red, blue, tolerance=12)

    def test_lossless_webp(self):
        # The desktop reads WebP; the page's SDL_image has no WebP of its own.
        colour = (10, 120, 250)
        self.check_shows(lambda path: pictures.convert(
            ["-size", "16x16", "xc:rgb%r" % (colour,), "-define", "webp:lossless=true",
             "WEBP:" + path]), colour, colour)

    def test_svg(self):
        colour = (30, 160, 90)

        def write(path):
            with open(path, "w", encoding="utf-8") as file:
                file.write('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30">'
                           '<rect width="40" height="30" fill="rgb%r"/></svg>' % (colour,))
        self.check_shows(write, colour, colour)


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


class WrongAnswers(browser.QuietHandler):
    """Answers for tessolume.wasm with its own bytes, but as a server's failure."""

    def do_GET(self):
        if not self.path.endswith("/tessolume.wasm"):
            super().do_GET()
            return
        with open(self.translate_path(self.path), "rb") as file:
            body = file.read()
        self.send_response(503)
        self.send_header("Content-Type", "application/wasm")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class PageFiles(WebTest):
    """A file of the page's own code that the server does not give: named in words, and
    nothing of the program run (an error page compiled as its code, say). The files the
    program reads it fetches itself, and says so where one does not come, as on the desktop
    (StartUpFailure)."""

    def test_each_missing_file_is_named(self):
        built = self.build_page()
        cases = [(name, name, "404 File not found", browser.QuietHandler)
                 for name in ("tessolume.js", "tessolume.wasm")]
        cases.append(("tessolume.wasm answered with an error", None,
                      "503 Service Unavailable", WrongAnswers))
        for case, missing, answer, handler in cases:
            with self.subTest(case):
                folder = os.path.join(self.work, case.replace(" ", "-"))
                shutil.copytree(built, folder)
                if missing:
                    os.unlink(os.path.join(folder, missing))
                server = browser.PageServer(folder, handler)
                page = browsers.start(self.work)
                self.browser = page
                try:
                    page.open(server.url)
                    self.assertTrue(page.wait_for(lambda: page.console("error")), "no words")
                    page.settle()
                    name = missing or "tessolume.wasm"
                    words = ("The page could not load its file %s: the server answered %s." %
                             (name, answer))
                    self.assertTrue(self.notice() and self.notice().startswith(words),
                                    self.notice())
                    self.assertEqual(page.console("error"), [self.notice()])
                    self.assertEqual(page.console("log", "info"), [], "the program ran")
                    self.assertEqual(page.dialogs(), [])
                finally:
                    page.close()
                    server.close()


class Keys(WebTest):
    def test_keys_reach_the_program_from_the_focused_canvas_alone(self):
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        # Whether the page's keys were cancelled, as seen once the program had its turn.
        self.evaluate("""(() => { window.keysSeen = [];
            for (const type of ['keydown', 'keypress']) addEventListener(type, event =>
              keysSeen.push([type, event.key, event.defaultPrevented, document.activeElement.id]));
            })()""")
        page_keys = ["ArrowDown", " ", "PageDown"]
        for key in page_keys:
            page.press_key(key)
        page.settle()
        self.assertEqual(len(self.frame_lines()), START_UP_FRAMES, "frames for the page's keys")
        self.assertEqual([seen for seen in self.evaluate("keysSeen") if seen[2]], [],
                         "keys the page lost")
        # Tab takes the focus to the canvas, and then the keys are the program's.
        page.press_key("Tab")
        self.assertEqual(self.evaluate("document.activeElement.id"), "canvas")
        page.settle()
        self.assertEqual(len(self.frame_lines()), START_UP_FRAMES, "frames for the focus")
        self.evaluate("keysSeen.length = 0")
        for key in page_keys:
            drawn = len(self.frame_lines())
            page.press_key(key)
            self.wait_for_frames(drawn + 2)  # pressed and released
        self.assertTrue(all(seen[2] for seen in self.evaluate("keysSeen")
                            if seen[0] == "keydown" and seen[1] != " " or
                            seen[0] == "keypress"),
                        "keys the program left to the page: %r" % self.evaluate("keysSeen"))
        # Tab leaves the canvas, to the log, and the program does not see it.
        drawn = len(self.frame_lines())
        page.press_key("Tab")
        self.assertEqual(self.evaluate("document.activeElement.id"), "lines")
        page.press_key("PageDown")
        page.settle()
        self.assertEqual(len(self.frame_lines()), drawn, "frames for keys beyond the canvas")


class LostContext(WebTest):
    """The browser takes the WebGL context away (WEBGL_lose_context does as a driver reset
    would), and gives it back or not."""

    LOSE = ("(window.loser = canvas.getContext('webgl2')"
            ".getExtension('WEBGL_lose_context')).loseContext()")

    def starts(self):
        return [line for line in self.frame_lines() if line == "a=1.000000"]

    def test_drawing_resumes_once_restored(self):
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        self.evaluate(self.LOSE)
        self.assertTrue(self.until("!notice.hidden"), "no words for the lost context")
        self.assertIn("took the page's WebGL context away", self.notice())
        self.evaluate("loser.restoreContext()")
        self.assertTrue(page.wait_for(lambda: len(self.starts()) == 2), "no new start")
        lines = self.wait_for_frames(len(self.frame_lines()))
        page.move_pointer(100, 100)
        self.assertGreater(len(self.wait_for_frames(len(lines) + 1)), len(lines))
        self.assertIsNone(self.notice())

    def test_offers_a_reload_where_not_restored(self):
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        self.evaluate(self.LOSE)
        self.assertTrue(self.until("notice.textContent.includes('has not given')"),
                        "said only %r" % self.notice())
        self.assertIn("Reloading the page asks for a new one", self.notice())
        self.evaluate("notice.querySelector('button').click()")
        self.assertTrue(page.wait_for(lambda: len(self.starts()) == 2), "no new start")
        self.wait_for_frames(len(self.frame_lines()))
        self.assertIsNone(self.notice())


class CleanPage(WebTest):
    def test_no_request_fails_and_each_part_is_named(self):
        served = browser.PageServer(self.build_page())
        self.addCleanup(served.close)
        self.open_url(served.url)
        self.wait_for_frames(START_UP_FRAMES)
        self.browser.settle()
        self.assertEqual(sorted(served.requests()), [
            ("/" + name, 200) for name in
            ("Texture.frag", "Texture.vert", "crate1_diffuse.png", "index.html",
             "tessolume.js", "tessolume.wasm")])
        self.assertEqual(self.evaluate("""[
            document.querySelectorAll('main').length,
            [...document.querySelectorAll('main h1')].map(h => h.textContent),
            canvas.getAttribute('aria-label') !== null && canvas.getAttribute('role'),
            [lines.getAttribute('role'), lines.getAttribute('aria-live'), lines.tabIndex,
             !!lines.closest('main')],
            [chooser.labels.length, !!chooser.closest('main'), choice.hidden]]"""),
            [1, ["Tessolume"], "img", ["log", "polite", 0, True], [1, True, False]])


class PageLog(WebTest):
    def test_a_long_line_wraps(self):
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        self.evaluate("Module.print('x'.repeat(400)), Module.print('a few words '.repeat(60))")
        page.settle()
        self.assertTrue(self.evaluate("lines.scrollWidth <= lines.clientWidth"),
                        "the lines run off to the side")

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
