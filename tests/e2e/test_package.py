#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT
"""Quillon installed from its Debian package and started from the menu, as a lab runs it.

The package is made from the program's build tree with that tree's cpack, and is named
quillon_<version>_<architecture>.deb with the build's own version. apt installs it (as root: the
test skips otherwise, and where a quillon package is installed already, which it would replace).
It must put the program, its desktop entry, metainfo, icons, manual page, copyright and changelog
in their places and nothing else of the build, and the desktop entry, the metainfo and the icons
must name one another. The program is then started by the desktop entry's Exec command on a
virtual X display: it runs a trial, its window carries the installed icon in every size
(_NET_WM_ICON, pixel for pixel the installed PNGs) and the window class the entry names. Whatever
happens, the package, and any package apt brought in for it, is purged again: the machine's list
of packages ends as it began, and none of the package's files is left.

Usage: test_package.py --program PATH [--artifacts DIR] [unittest options]
PATH is the program in its build tree, whose CPackConfig.cmake makes the package. The last
screenshot is saved as DIR/package_trial.png.
"""

import os
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import xml.etree.ElementTree as ElementTree
import zlib

from quillon import MainWindow, QuillonTest, main, reaction_times
from xsession import E2EError, Program, SettingsFolder

PACKAGE = "quillon"
APP_ID = "example.tarnwell.Quillon"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
PREFIX = "/usr"
# Every file the package installs; anything more is something of the build that got in.
PACKAGE_FILES = {
    f"{PREFIX}/bin/quillon",
    f"{PREFIX}/share/applications/{APP_ID}.desktop",
    f"{PREFIX}/share/metainfo/{APP_ID}.metainfo.xml",
    f"{PREFIX}/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    *(f"{PREFIX}/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES),
    f"{PREFIX}/share/man/man1/quillon.1.gz",
    f"{PREFIX}/share/doc/quillon/copyright",
    f"{PREFIX}/share/doc/quillon/changelog.gz",
}
# apt waits this long, in seconds, for another install on the machine to finish, rather than fail.
APT = ("apt-get", "--yes", "--quiet", "-o", "DPkg::Lock::Timeout=300")
COMMAND_TIMEOUT = 600
# A field code of an Exec line (%f, %U, ...): the menu puts files or nothing in its place.
FIELD_CODE = re.compile(r"%[a-zA-Z]")
# Colour channels may differ by this much after Qt's round trip through premultiplied alpha.
PIXEL_TOLERANCE = 2


def run(*command, env=None):
    """Run a command and return its standard output; fail with its output if it fails."""
    result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=COMMAND_TIMEOUT)
    if result.returncode != 0:
        raise E2EError(f"{' '.join(command)} failed ({result.returncode}):\n"
                       f"{result.stdout.decode(errors='replace')}"
                       f"{result.stderr.decode(errors='replace')}")
    return result.stdout.decode()


def apt(*arguments):
    return run(*APT, *arguments, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))


def installed_packages():
    """Every package dpkg knows as installed (or leaving configuration files behind)."""
    listing = run("dpkg-query", "--show", "--showformat=${binary:Package} ${db:Status-Status}\n")
    return {name for name, status in (line.split(" ", 1) for line in listing.splitlines())
            if status != "not-installed"}


def cache_value(tree, name):
    """A value from the build tree's CMakeCache.txt."""
    with open(os.path.join(tree, "CMakeCache.txt")) as cache:
        for line in cache:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise E2EError(f"no {name} in {tree}/CMakeCache.txt")


def build_version(tree):
    with open(os.path.join(tree, "generated", "version.h")) as header:
        return re.search(r'QUILLON_PRODUCT_VERSION "([^"]+)"', header.read()).group(1)


def desktop_entry(path):
    """The keys of a desktop file's [Desktop Entry] group."""
    entry, group = {}, None
    with open(path) as f:
        for line in f.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
            elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key.strip()] = value.strip()
    return entry


def read_png(path):
    """An 8-bit RGBA PNG (as rsvg-convert writes) as its size and rows of (r, g, b, a)."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise E2EError(f"{path} is not a PNG file")
    position, compressed = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if (depth, colour_type, interlace) != (8, 6, 0):
                raise E2EError(f"{path}: not 8-bit RGBA without interlacing")
        elif kind == b"IDAT":
            compressed += body
    raw, stride = zlib.decompress(compressed), width * 4
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - 4] if i >= 4 else 0
            up, up_left = previous[i], previous[i - 4] if i >= 4 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - up_left
                nearest = min((abs(guess - left), 0, left), (abs(guess - up), 1, up),
                              (abs(guess - up_left), 2, up_left))[2]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x:x + 4]) for x in range(0, stride, 4)])
        previous = line
    return (width, height), rows


def window_icons(session, window):
    """The window's _NET_WM_ICON: {(width, height): rows of (r, g, b, a)}."""
    # xprop cuts a long property short unless told its length: every size makes a long one.
    listing = session.run("xprop", "-len", str(1 << 28), "-id", window, "-notype", "-f",
                          "_NET_WM_ICON", "32c", "_NET_WM_ICON").decode()
    if "=" not in listing:
        raise E2EError(f"the window has no icon: {listing.strip()}")
    values = [int(value) for value in listing.split("=", 1)[1].replace(",", " ").split()]
    icons, position = {}, 0
    while position + 2 <= len(values):
        width, height = values[position:position + 2]
        pixels = values[position + 2:position + 2 + width * height]
        position += 2 + width * height
        argb = [((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF, p >> 24) for p in pixels]
        icons[(width, height)] = [argb[y * width:(y + 1) * width] for y in range(height)]
    return icons


def premultiplied(pixel):
    r, g, b, a = pixel
    return tuple(round(channel * a / 255) for channel in (r, g, b)) + (a,)


def differing_pixels(shown, drawn):
    """(x, y, shown, drawn) of the pixels that differ beyond the tolerance."""
    return [(x, y, a, b) for y, (row_a, row_b) in enumerate(zip(shown, drawn))
            for x, (a, b) in enumerate(zip(row_a, row_b))
            if any(abs(p - q) > PIXEL_TOLERANCE
                   for p, q in zip(premultiplied(a), premultiplied(b)))]


class Package(QuillonTest):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root (CI runs the tests as root)")
        if PACKAGE in {name.split(":")[0] for name in installed_packages()}:
            self.skipTest(f"a {PACKAGE} package is installed on this machine already: the test "
                          f"would replace it")
        missing = [tool for tool in ("apt-get", "dpkg", "dpkg-query", "desktop-file-validate")
                   if shutil.which(tool) is None]
        if missing:
            raise E2EError(f"missing tools: {', '.join(missing)} (./build.sh test installs them)")
        self.tree = os.path.dirname(self.PROGRAM)
        self.version = build_version(self.tree)

    def build_package(self, folder):
        """Make the package with the build tree's cpack; returns its path."""
        cpack = cache_value(self.tree, "CMAKE_CPACK_COMMAND")
        run(cpack, "-G", "DEB", "--config", os.path.join(self.tree, "CPackConfig.cmake"), "-B",
            folder)
        architecture = run("dpkg", "--print-architecture").strip()
        name = f"{PACKAGE}_{self.version}_{architecture}.deb"
        made = sorted(entry for entry in os.listdir(folder) if entry.endswith(".deb"))
        self.assertEqual(made, [name], "the package's file name")
        return os.path.join(folder, name)

    def check_installed(self):
        """The package's files, its desktop entry, metainfo and icons naming one another; returns
        the desktop entry."""
        listed = run("dpkg", "--listfiles", PACKAGE).splitlines()
        self.assertEqual({path for path in listed if not os.path.isdir(path)}, PACKAGE_FILES,
                         "the files the package installed")
        desktop = f"{PREFIX}/share/applications/{APP_ID}.desktop"
        run("desktop-file-validate", desktop)
        entry = desktop_entry(desktop)
        self.assertEqual(entry.get("Type"), "Application")
        self.assertEqual(entry.get("Categories"), "Science;Education;")
        self.assertEqual(entry.get("Icon"), APP_ID, "the icon the menu entry shows")

        metainfo = ElementTree.parse(f"{PREFIX}/share/metainfo/{APP_ID}.metainfo.xml").getroot()
        self.assertEqual(metainfo.findtext("id"), APP_ID)
        self.assertEqual(metainfo.findtext("launchable[@type='desktop-id']"),
                         os.path.basename(desktop))
        self.assertEqual([release.get("version") for release in metainfo.iter("release")],
                         [self.version], "the metainfo's releases")
        return entry

    def start_from_menu(self, entry):
        """Start the program as a menu does from the entry; run a trial, and return the window's
        icons and class."""
        command = [word for word in shlex.split(entry["Exec"]) if not FIELD_CODE.fullmatch(word)]
        executable = shutil.which(command[0])
        self.assertIsNotNone(executable, f"the Exec command {entry['Exec']!r} is not on the PATH")
        self.assertIn(os.path.realpath(executable), PACKAGE_FILES,
                      f"the Exec command {entry['Exec']!r} starts {executable}, not the "
                      f"package's program")
        with SettingsFolder() as settings, self.session() as x:
            settings.write("[Quillon]", "number_of_measurements=3",
                           "delay_for_stimulus_showup_start=200",
                           "delay_for_stimulus_showup_end=400")
            with Program(x, executable, *command[1:], settings=settings) as program:
                window = MainWindow(x, program).open()
                window.hold_left_until_disc()
                x.xdotool("mouseup", 1, "sleep", 0.2, "mousedown", 3, "mouseup", 3)
                window.wait_for_caption("the reaction times of a trial", reaction_times)
                x.screenshot().save_png(self.artifact("package_trial.png"))
                icons = window_icons(x, window.window)
                wm_class = x.run("xprop", "-id", window.window, "WM_CLASS").decode()
                window.close(self)
        return icons, re.findall(r'"([^"]*)"', wm_class)

    def check_window(self, entry, icons, wm_class):
        self.assertEqual(wm_class[-1:], [entry.get("StartupWMClass")],
                         "the window's class, by which a desktop finds its menu entry")
        for size in ICON_SIZES:
            with self.subTest(icon=size):
                self.assertIn((size, size), sorted(icons), "the sizes of the window's icon")
                installed, drawn = read_png(
                    f"{PREFIX}/share/icons/hicolor/{size}x{size}/apps/{entry['Icon']}.png")
                self.assertEqual(installed, (size, size))
                wrong = differing_pixels(icons[(size, size)], drawn)
                self.assertEqual(wrong[:5], [], f"{len(wrong)} pixels of the window's "
                                                f"{size} px icon differ from the installed one")

    def purge(self, before):
        """Purge the package and whatever apt installed with it."""
        added = sorted(installed_packages() - before)
        if added:
            apt("purge", *added)

    def test_installs_starts_from_its_menu_entry_and_purges_without_a_trace(self):
        with tempfile.TemporaryDirectory(prefix="quillon-package-") as folder:
            os.chmod(folder, 0o755)  # apt reads the package as its own unprivileged user
            package = self.build_package(folder)
            before = installed_packages()
            try:
                apt("install", "--no-install-recommends", package)
                entry = self.check_installed()
                self.check_window(entry, *self.start_from_menu(entry))
            finally:
                self.purge(before)
        self.assertEqual(installed_packages(), before, "the packages after the purge")
        self.assertEqual([path for path in sorted(PACKAGE_FILES) if os.path.lexists(path)], [],
                         "files the purge left behind")


if __name__ == "__main__":
    main(__doc__, Package)
