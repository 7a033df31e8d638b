"""web_test: the demo's web page in Debian's headless Chromium (WebGL 2 on SwiftShader) or
Firefox ESR (WebGL 2 on llvmpipe): its loop, the quadrant pictures, the shipped crate against
the desktop's, and start-up failures.

Run one case as `web_test.py [--browser chromium|firefox] Class.test_name` (or none for all,
in Chromium unless named); `--list` names them (see browsers.main).
Environment: TESSOLUME_WORK_ROOT, the folder for each case's own work folder;
TESSOLUME_DEMO_TESTS, the desktop's demo_tests binary, which draws the desktop's crate."""

import os
import re
import shutil
import subprocess
import sys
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
    """Why the page can't be built here, or None."""
    if not shutil.which("em++"):
        return "em++ is not installed (Debian package emscripten)"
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

    def open_page(self):
        """Builds the page of self.files, serves it and opens it in a browser of its own,
        which, with the server, ends with the case."""
        page = os.path.join(self.work, "page")
        subprocess.run([os.path.join(ROOT, "scripts", "build-web.sh"), self.files, page],
                       check=True, stdout=subprocess.DEVNULL, timeout=1500)
        server = browser.PageServer(page)
        self.addCleanup(server.close)
        self.browser = browsers.start(self.work)
        self.addCleanup(self.browser.close)
        self.browser.open(server.url)
        return self.browser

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

    def keep(self, name, picture):
        path = os.path.join(self.work, name + ".png")
        with open(path, "wb") as file:
            file.write(pictures.encode_png(*picture))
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


# The quadrant image's colours in reading order of the file.
TOP_LEFT, TOP_RIGHT = (255, 0, 0), (0, 255, 0)
BOTTOM_LEFT, BOTTOM_RIGHT = (0, 0, 255), (255, 255, 0)


def quadrant_rows(channels):
    """The rows of an 8x8 image of four single-coloured 4x4 quadrants."""
    rows = []
    for y in range(8):
        row = b""
        for x in range(8):
            colour = (TOP_LEFT if x < 4 else TOP_RIGHT) if y < 4 else \
                (BOTTOM_LEFT if x < 4 else BOTTOM_RIGHT)
            row += bytes(colour + (255,) * (channels - 3))
        rows.append(row)
    return rows


# What SDL_image decodes each file to: RGB24 and RGBA32 from PNG, and BGR24 from BMP, the
# one whose bytes the web build reorders before uploading.
IMAGE_FILES = {
    "Rgb24Png": lambda: pictures.encode_png(8, 8, quadrant_rows(3), 3),
    "Rgba32Png": lambda: pictures.encode_png(8, 8, quadrant_rows(4), 4),
    "Bgr24Bmp": lambda: pictures.encode_bmp(8, 8, quadrant_rows(3)),
}


class QuadrantPicture(WebTest):
    def check_quadrants(self, image_file):
        with open(os.path.join(self.files, "Texture.vert"), "w") as file:
            file.write(PASS_THROUGH_VERT)
        with open(os.path.join(self.files, "Texture.frag"), "w") as file:
            file.write(PASS_THROUGH_FRAG)
        with open(os.path.join(self.files, "crate1_diffuse.png"), "wb") as file:
            file.write(IMAGE_FILES[image_file]())
        page = self.open_page()
        self.wait_for_frames(START_UP_FRAMES)
        shot = pictures.decode_png(page.screenshot(WIDTH, HEIGHT))
        self.assertEqual(shot[:2], (WIDTH, HEIGHT))
        at = lambda x, y: pictures.pixel(shot, x, y)
        black = (0, 0, 0)
        kept = "the screenshot is " + self.keep("quadrants", shot)
        # The quad spans pixels 32..607 across and rows 24..455 down (5 % margins).
        for y in (24, 240, 455):
            self.assertEqual(at(31, y), black, "left margin, row %d; %s" % (y, kept))
            self.assertNotEqual(at(32, y), black, "left edge, row %d; %s" % (y, kept))
            self.assertNotEqual(at(607, y), black, "right edge, row %d; %s" % (y, kept))
            self.assertEqual(at(608, y), black, "right margin, row %d; %s" % (y, kept))
        for x in (32, 320, 607):
            self.assertEqual(at(x, 23), black, "top margin, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, 24), black, "top edge, column %d; %s" % (x, kept))
            self.assertNotEqual(at(x, 455), black, "bottom edge, column %d; %s" % (x, kept))
            self.assertEqual(at(x, 456), black, "bottom margin, column %d; %s" % (x, kept))
        # Texel centres a quarter of the way in from each side sample one colour exactly;
        # the image's first rows show at the bottom.
        left, right = 32 + 576 // 4, 32 + 576 * 3 // 4
        top, bottom = 24 + 432 // 4, 24 + 432 * 3 // 4
        self.assertEqual(
            [at(left, bottom), at(right, bottom), at(left, top), at(right, top)],
            [TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT], kept)

    def test_rgb24_png(self):
        self.check_quadrants("Rgb24Png")

    def test_rgba32_png(self):
        self.check_quadrants("Rgba32Png")

    def test_bgr24_bmp(self):
        self.check_quadrants("Bgr24Bmp")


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
            return pictures.decode_png(file.read())

    def test_looks_as_on_the_desktop(self):
        desktop = self.desktop_crate()
        page = self.open_page()
        lines = self.wait_for_frames(START_UP_FRAMES)
        for step in range(CRATE_FRAMES - len(lines)):
            page.move_pointer(1 + step % 2, 1)
        self.assertEqual(len(self.wait_for_frames(CRATE_FRAMES)), CRATE_FRAMES)
        here = pictures.decode_png(page.screenshot(WIDTH, HEIGHT))
        page.settle()
        self.assertEqual(len(self.frame_lines()), CRATE_FRAMES, "frames drawn by the screenshot")
        shots = os.environ.get("TESSOLUME_SCREENSHOT_DIR")
        if shots:
            with open(os.path.join(shots, "crate-on-Web.png"), "wb") as file:
                file.write(pictures.encode_png(*here))
        worst, where = 0, (0, 0)
        for y in range(HEIGHT):
            for x, (a, b) in enumerate(zip(desktop[2][y], here[2][y])):
                if abs(a - b) > worst:
                    worst, where = abs(a - b), (x // 3, y)
        print("largest channel difference from the desktop's crate: %d" % worst)
        if worst > CRATE_TOLERANCE:
            self.fail("at %s: desktop %s, here %s; kept %s and %s" % (
                where, pictures.pixel(desktop, *where), pictures.pixel(here, *where),
                self.keep("crate-desktop", desktop), self.keep("crate-actual", here)))


class StartUpFailure(WebTest):
    """A failure at start-up: its lines on standard error (each as passed to SDL_Log; None
    stands for the driver's own log, of one line or more), its box and status 1."""

    def check_failure(self, expected_lines, expected_box):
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
        for line in expected_lines:
            self.assertLess(at, len(actual), "missing line %r in %r" % (line, actual))
            if line is None:
                self.assertRegex(actual[at], r"^INFO: .", "no driver log")
                at += 1
                while at < len(actual) and not actual[at].startswith("INFO: "):
                    at += 1
                continue
            self.assertTrue(actual[at].startswith("INFO: " + line), "line %d: %r, not %r" %
                            (at + 1, actual[at], "INFO: " + line))
            at += 1
        self.assertEqual(actual[at:], [], "lines beyond those expected")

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


if __name__ == "__main__":
    sys.exit(browsers.main(sys.modules[__name__], sys.argv[1:]))
