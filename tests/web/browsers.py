"""browsers: the browsers the page's cases run in, a row each: the platform it makes (as the
desktop's rows in tests/harness/platforms.cpp), its command, its Debian package and its
driver, each driver with the same methods (open, or attach, add_script_before_page and
navigate; wait_for, console, dialogs, accept_dialog, evaluate, settle, move_pointer,
press_key, set_screen, choose_file, screenshot, close)."""

import collections
import os
import shutil
import sys
import tempfile
import unittest

import browser
import firefox

Row = collections.namedtuple("Row", "platform command package driver")
BROWSERS = {
    "chromium": Row("WebChromium", "chromium", "chromium", browser.Browser),
    "firefox": Row("WebFirefox", "firefox-esr", "firefox-esr", firefox.Firefox),
}
# The browser this run's cases open (main's --browser).
CHOSEN = ["chromium"]
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
# Each case's work folder, by the case's id, for main to remove or keep when it has run.
WORK_FOLDERS = {}


def require(case):
    """Skips `case` where the run's browser is not installed, saying why; under the test
    command that installs it (TESSOLUME_SUITE_SET_UP=main) fails it instead, as a desktop
    platform left out of the run's set-up fails its cases there."""
    row = BROWSERS[CHOSEN[0]]
    if shutil.which(row.command):
        return
    if os.environ.get("TESSOLUME_SUITE_SET_UP") == "main":
        case.fail("the %s platform is missing from this run's set-up: no %s platform set up "
                  "for the tests (%s, of Debian package %s, is not installed): scripts/test.sh "
                  "installs it" % (row.platform, row.platform, row.command, row.package))
    case.skipTest("%s is not installed (Debian package %s)" % (row.command, row.package))


def platform():
    """The platform the run's browser makes (WebChromium, WebFirefox)."""
    return BROWSERS[CHOSEN[0]].platform


def start(folder, pixel_ratio=1, webgl2=True):
    """The run's browser, headless, on a blank page, with a fresh profile; its output goes
    to its log in `folder` (chromium.log, firefox.log). `pixel_ratio` is the screen's
    device pixels to a CSS pixel; `webgl2` False takes WebGL 2 away."""
    return BROWSERS[CHOSEN[0]].driver(os.path.join(folder, CHOSEN[0] + ".log"),
                                      pixel_ratio, webgl2)


def work_folder(case):
    """A fresh folder for `case`, named after it, in TESSOLUME_WORK_ROOT (build-web/work by
    default). Once the cases have run, it is removed where `case` passed or skipped, and
    kept, and named, where it failed."""
    work_root = os.environ.get("TESSOLUME_WORK_ROOT", os.path.join(ROOT, "build-web", "work"))
    os.makedirs(work_root, exist_ok=True)
    folder = tempfile.mkdtemp(prefix=case.id().split(".", 1)[1] + ".", dir=work_root)
    WORK_FOLDERS[case.id()] = folder
    return folder


def tidy_work_folders(result):
    """Removes the work folders of the cases that passed or skipped; names the others."""
    failed = {getattr(test, "test_case", test).id()
              for test, _ in result.failures + result.errors}
    failed.update(test.id() for test in result.unexpectedSuccesses)
    for case, folder in WORK_FOLDERS.items():
        if case in failed:
            print("The failed case's work folder stays: " + folder, file=sys.stderr)
        else:
            shutil.rmtree(folder, ignore_errors=True)


def case_names(suite):
    for case in suite:
        if isinstance(case, unittest.TestSuite):
            yield from case_names(case)
        else:
            yield case.id().split(".", 1)[1]


def main(module, arguments):
    """The command line of a file of cases, `module`: `[--browser NAME] [CASE...]` runs the
    cases named (or all) in that browser (Chromium unless named), `--list` names them. The
    status is 77 where every case that ran was skipped (ctest's SKIP_RETURN_CODE)."""
    if arguments[:1] == ["--browser"] and arguments[1:2]:
        CHOSEN[0], arguments = arguments[1], arguments[2:]
        if CHOSEN[0] not in BROWSERS:
            print("no browser %r: %s" % (CHOSEN[0], ", ".join(BROWSERS)), file=sys.stderr)
            return 2
    every = unittest.defaultTestLoader.loadTestsFromModule(module)
    if arguments == ["--list"]:
        print("\n".join(case_names(every)))
        return 0
    suite = unittest.defaultTestLoader.loadTestsFromNames(arguments, module) \
        if arguments else every
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    tidy_work_folders(result)
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped and len(result.skipped) == result.testsRun else 0
