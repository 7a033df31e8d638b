"""package_test: what scripts/package.sh writes into dist/, as users get it: the Debian
package (lintian's verdict, its files, its dependencies), the Windows zip (its files, the
DLLs they import, the program's manifest, icon and version) and the page's archive.

Run one case as `package_test.py Class.test_name` (or none for all); `--list` names them.
Environment: TESSOLUME_DIST, the folder scripts/package.sh wrote (dist/ by default).
The Debian package's launcher is run by demo_tests (ways_in_test.cpp), the zip's program
under wine by the Windows platform's cases, and the archived page in the browsers by
web_test.py's PageArchive."""

import os
import re
import shutil
import struct
import subprocess
import sys
import tarfile
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zipfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
DIST = os.environ.get("TESSOLUME_DIST", os.path.join(ROOT, "dist"))
DATA_FILES = ("Texture.vert", "Texture.frag", "crate1_diffuse.png")
HANG_GUARD = 300

with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as cmake_lists:
    VERSION = re.search(r"^project\(Tessolume VERSION ([0-9.]+)", cmake_lists.read(),
                        re.MULTILINE).group(1)

# The DLLs every Windows from 7 on has, of those a program may import.
WINDOWS_DLLS = {"advapi32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll", "msvcrt.dll",
                "ole32.dll", "oleaut32.dll", "setupapi.dll", "shell32.dll", "user32.dll",
                "version.dll", "winmm.dll"}


def read(path):
    with open(path, "rb") as file:
        return file.read()


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          timeout=HANG_GUARD, **options)


class DistTest(unittest.TestCase):
    """A case on one of dist/'s files, in a work folder of its own."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="package-test.")
        self.addCleanup(shutil.rmtree, self.work)

    def require(self, tool, package):
        if not shutil.which(tool):
            self.missing("%s is not installed (Debian package %s)" % (tool, package))

    def missing(self, why):
        """The run of scripts/test.sh makes dist/ and installs the tools: there a case
        fails for want of one, elsewhere it skips."""
        if os.environ.get("TESSOLUME_SUITE_SET_UP") == "main":
            self.fail(why + ": scripts/test.sh should have made it")
        self.skipTest(why)

    def dist_file(self, name):
        path = os.path.join(DIST, name)
        if not os.path.exists(path):
            self.missing("no %s: scripts/package.sh writes it" % path)
        return path


class DebianPackage(DistTest):
    def setUp(self):
        super().setUp()
        self.require("dpkg-deb", "dpkg")
        self.deb = self.dist_file("tessolume_%s_%s.deb" % (VERSION, run(
            ["dpkg", "--print-architecture"], check=True).stdout.strip()))

    def field(self, name):
        return run(["dpkg-deb", "--field", self.deb, name], check=True).stdout.strip()

    def unpacked(self):
        tree = os.path.join(self.work, "tree")
        run(["dpkg-deb", "--extract", self.deb, tree], check=True)
        return tree

    def test_lintian_finds_no_error(self):
        self.require("lintian", "lintian")
        result = run(["lintian", "--fail-on", "error", "--display-info", self.deb])
        self.assertEqual(result.returncode, 0, result.stdout)
        self.assertNotRegex(result.stdout, r"(?m)^E: ")

    def test_holds_the_launcher_the_program_its_data_and_documents(self):
        self.assertEqual(self.field("Package"), "tessolume")
        self.assertEqual(self.field("Version"), VERSION)
        tree = self.unpacked()
        files = sorted(os.path.relpath(os.path.join(folder, name), tree)
                       for folder, _, names in os.walk(tree) for name in names)
        self.assertEqual(files, sorted(
            ["usr/bin/tessolume", "usr/libexec/tessolume/tessolume",
             "usr/share/doc/tessolume/changelog.gz", "usr/share/doc/tessolume/copyright",
             "usr/share/man/man6/tessolume.6.gz"] +
            ["usr/share/tessolume/" + name for name in DATA_FILES]))
        for name in DATA_FILES:
            self.assertEqual(read(os.path.join(tree, "usr/share/tessolume", name)),
                             read(os.path.join(ROOT, "data", name)), name)

    def test_depends_on_the_package_of_every_library_the_program_links(self):
        self.require("readelf", "binutils")
        program = os.path.join(self.unpacked(), "usr/libexec/tessolume/tessolume")
        needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                            run(["readelf", "--dynamic", program], check=True).stdout)
        self.assertIn("libSDL2-2.0.so.0", needed)
        depends = {re.match(r"[^ :(]+", alternative.strip()).group(0)
                   for relation in self.field("Depends").split(",")
                   for alternative in relation.split("|")}
        cache = run(["ldconfig", "-p"], check=True).stdout
        for library in needed:
            found = re.search(r"^\s*%s \(libc6,x86-64\) => (\S+)$" % re.escape(library), cache,
                              re.MULTILINE)
            self.assertIsNotNone(found, "%s is not installed here" % library)
            self.assertIn(self.owner(found.group(1)), depends, library)

    @staticmethod
    def owner(path):
        """The package that installed the file at path, which dpkg may know by another of
        its names where /lib is /usr/lib."""
        real = os.path.realpath(path)
        for name in dict.fromkeys((path, real, re.sub(r"^/usr/", "/", real))):
            result = run(["dpkg-query", "--search", name])
            if result.returncode == 0:
                return result.stdout.split(":")[0]
        raise AssertionError("no package installed " + path)


class WindowsZip(DistTest):
    FOLDER = "tessolume-%s-windows-x64" % VERSION

    def setUp(self):
        super().setUp()
        self.zip = zipfile.ZipFile(self.dist_file(self.FOLDER + ".zip"))
        self.addCleanup(self.zip.close)

    def member(self, name):
        return self.zip.read(self.FOLDER + "/" + name)

    def unpacked(self, name):
        path = os.path.join(self.work, name)
        with open(path, "wb") as file:
            file.write(self.member(name))
        return path

    def resource(self, kind, name=None):
        """The raw bytes of the program's resource of that type (and name)."""
        self.require("wrestool", "icoutils")
        command = ["wrestool", "--extract", "--raw", "--type=%d" % kind]
        if name is not None:
            command.append("--name=%d" % name)
        result = subprocess.run(command + [self.unpacked("tessolume.exe")],
                                stdout=subprocess.PIPE, timeout=HANG_GUARD, check=True)
        self.assertTrue(result.stdout, "tessolume.exe has no resource of type %d" % kind)
        return result.stdout

    def test_holds_the_program_its_libraries_data_licence_and_readme(self):
        self.assertEqual(sorted(self.zip.namelist()), sorted(
            [self.FOLDER + "/"] + [self.FOLDER + "/" + name for name in
                                   ("tessolume.exe", "SDL2.dll", "SDL2_image.dll", "LICENSE",
                                    "README.txt") + DATA_FILES]))
        for name in DATA_FILES:
            self.assertEqual(self.member(name), read(os.path.join(ROOT, "data", name)), name)
        self.assertEqual(self.member("LICENSE"), read(os.path.join(ROOT, "LICENSE")))

    def test_every_dll_imported_is_in_the_zip_or_windows(self):
        self.require("x86_64-w64-mingw32-objdump", "binutils-mingw-w64-x86-64")
        shipped = {name.split("/")[-1].lower() for name in self.zip.namelist()}
        for name in ("tessolume.exe", "SDL2.dll", "SDL2_image.dll"):
            headers = run(["x86_64-w64-mingw32-objdump", "--private-headers",
                           self.unpacked(name)], check=True).stdout
            imported = {dll.lower() for dll in re.findall(r"DLL Name: (\S+)", headers)}
            self.assertTrue(imported, name)
            self.assertEqual(imported - shipped - WINDOWS_DLLS, set(), name)
        self.assertIn("sdl2.dll", imported)

    def test_program_is_dpi_aware_utf8_and_names_the_windows_it_supports(self):
        manifest = ElementTree.fromstring(self.resource(24, 1))
        settings = "{http://schemas.microsoft.com/SMI/%s/WindowsSettings}%s"
        self.assertEqual(manifest.find(".//" + settings % (2016, "dpiAwareness")).text,
                         "PerMonitorV2")
        self.assertEqual(manifest.find(".//" + settings % (2005, "dpiAware")).text, "true/pm")
        self.assertEqual(manifest.find(".//" + settings % (2019, "activeCodePage")).text,
                         "UTF-8")
        supported = {os_id.get("Id") for os_id in manifest.iter(
            "{urn:schemas-microsoft-com:compatibility.v1}supportedOS")}
        # Windows 10 and 11, and 7.
        self.assertLessEqual({"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                              "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}, supported)

    def test_program_shows_the_crate_as_its_icon(self):
        icon = os.path.join(self.work, "crate.ico")
        run([sys.executable, os.path.join(ROOT, "tools", "make_icon.py"),
             os.path.join(ROOT, "data", "crate1_diffuse.png"), icon], check=True)
        drawn = read(icon)
        _, _, count = struct.unpack_from("<HHH", drawn)
        entries = [struct.unpack_from("<BBBBHHII", drawn, 6 + 16 * i) for i in range(count)]
        self.assertEqual([entry[0] for entry in entries], [0, 48, 32, 16])
        # The program's group icon lists the same images, each its own icon resource.
        group = self.resource(14, 1)
        self.assertEqual(struct.unpack_from("<HHH", group), (0, 1, count))
        for i, entry in enumerate(entries):
            width, _, _, _, _, _, size, offset = entry
            _, _, _, _, _, _, group_size, name = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
            self.assertEqual(group_size, size)
            self.assertEqual(self.resource(3, name), drawn[offset:offset + size],
                             "the icon of %d pixels" % (width or 256))

    def test_program_carries_the_version(self):
        info = self.resource(16, 1)
        fixed = info.index(struct.pack("<I", 0xFEEF04BD))
        file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", info, fixed + 8)
        numbers = tuple(int(part) for part in VERSION.split("."))
        for most, least in ((file_ms, file_ls), (product_ms, product_ls)):
            self.assertEqual((most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF),
                             numbers + (0,))
        strings = info.decode("utf-16-le", errors="replace")
        for key in ("FileVersion", "ProductVersion"):
            self.assertRegex(strings, key + "\0+" + re.escape(VERSION) + "\0")
        self.assertRegex(strings, "ProductName\0+Tessolume\0")


class PageArchive(DistTest):
    FOLDER = "tessolume-%s-web" % VERSION

    def test_holds_the_page_folder_and_nothing_else(self):
        with tarfile.open(self.dist_file(self.FOLDER + ".tar.gz")) as archive:
            members = {member.name: member for member in archive.getmembers()}
            self.assertEqual(sorted(members), sorted(
                [self.FOLDER] + [self.FOLDER + "/" + name for name in
                                 ("index.html", "tessolume.js", "tessolume.wasm",
                                  "Texture.vert", "Texture.frag", "crate1_diffuse.png")]))
            for member in members.values():
                self.assertTrue(member.isdir() or member.isfile(), member.name)
                self.assertEqual((member.uid, member.gid), (0, 0), member.name)
            self.assertEqual(archive.extractfile(self.FOLDER + "/index.html").read(),
                             read(os.path.join(ROOT, "web", "index.html")))


def main(arguments):
    """`--list` names the cases; the status is 77 where every case that ran was skipped
    (ctest's SKIP_RETURN_CODE)."""
    every = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    if arguments == ["--list"]:
        print("\n".join(case.id().split(".", 1)[1] for suite in every for case in suite))
        return 0
    suite = unittest.defaultTestLoader.loadTestsFromNames(
        arguments, sys.modules[__name__]) if arguments else every
    result = unittest.TextTestRunner(verbosity=2, stream=sys.stdout).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.skipped and len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
