"""The real program on a virtual X display, for end-to-end tests.

XSession starts Xvfb and the openbox window manager; Program starts the built program on it with
settings folders of its own. Both stop every process they started, by its process id, when their
`with` block ends, however it ends. The helpers below find the program's window, read its state
and geometry, close it like the title bar's X, and take a screenshot whose pixels can be read.

Every wait is bounded: a sanitizer build starts slowly, so the bounds are generous.
Standard library only; the X tools come from Debian packages that ./build.sh installs.
"""

import os
import select
import shutil
import struct
import subprocess
import tempfile
import time
import zlib

TOOLS = ("Xvfb", "openbox", "wmctrl", "xprop", "xwininfo", "xwd")

# Bounds on waiting, in seconds.
START_TIMEOUT = 60.0
EXIT_TIMEOUT = 60.0
STOP_TIMEOUT = 10.0
TOOL_TIMEOUT = 30.0


class E2EError(AssertionError):
    """A failed expectation about the program or the display."""


def require_tools():
    missing = [tool for tool in TOOLS if shutil.which(tool) is None]
    if missing:
        raise E2EError(f"missing X tools: {', '.join(missing)} (./build.sh test installs them)")


def _stop(process):
    """Stop a process we started, by its id: politely first, then for sure."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=STOP_TIMEOUT)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=STOP_TIMEOUT)


def _read_log(path, limit=20000):
    try:
        with open(path, "r", errors="replace") as f:
            text = f.read()
    except OSError:
        return ""
    return text if len(text) <= limit else "...\n" + text[-limit:]


def wait_until(what, probe, timeout, is_alive=None, last_seen=None):
    """Poll probe() until it returns something truthy, and return that; fail after timeout seconds.

    is_alive, when given, is checked on every round, so a crashed program fails the wait at once.
    last_seen, when given, tells in the failure message what the last round saw.
    """
    deadline = time.monotonic() + timeout
    while True:
        if is_alive is not None:
            is_alive()
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            seen = f"; last seen: {last_seen()}" if last_seen is not None else ""
            raise E2EError(f"timed out after {timeout:.0f} s waiting for {what}{seen}")
        time.sleep(0.1)


class XSession:
    """Xvfb on a free display number, with openbox managing its windows."""

    def __init__(self, width=1280, height=800, depth=24):
        self.screen = (width, height)
        self.depth = depth
        self.display = None
        self.env = None
        self._xvfb = None
        self._openbox = None
        self._dir = None

    def __enter__(self):
        require_tools()
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-x-")
        try:
            self._start_xvfb()
            self._start_openbox()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            _stop(self._openbox)
        finally:
            try:
                _stop(self._xvfb)
            finally:
                self._dir.cleanup()
        return False

    def log_path(self, name):
        return os.path.join(self._dir.name, name)

    def run(self, *command, check=True):
        """Run an X tool on this display and return its standard output."""
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TOOL_TIMEOUT)
        if check and result.returncode != 0:
            raise E2EError(f"{' '.join(command)} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        log = self.log_path("xvfb.log")
        try:
            with open(log, "wb") as out:
                width, height = self.screen
                self._xvfb = subprocess.Popen(
                    ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                     f"{width}x{height}x{self.depth}", "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=out, stderr=out)
            os.close(write_end)
            write_end = None
            # Xvfb writes the display number it took once it accepts connections.
            number = b""
            deadline = time.monotonic() + START_TIMEOUT
            while not number.endswith(b"\n"):
                remaining = deadline - time.monotonic()
                ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    raise E2EError("Xvfb did not report a display number:\n" + _read_log(log))
                number += chunk
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display)

    def _start_openbox(self):
        with open(self.log_path("openbox.log"), "wb") as out:
            self._openbox = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                             stdin=subprocess.DEVNULL, stdout=out, stderr=out)

        def running():
            if self._openbox.poll() is not None:
                raise E2EError("openbox exited:\n" + _read_log(self.log_path("openbox.log")))

        # A window manager announces itself on the root window.
        wait_until("openbox to manage the display",
                   lambda: b"window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                    check=False),
                   START_TIMEOUT, running)

    # Windows

    def find_window(self, title, pid, is_alive=None):
        """The id of the managed top-level window with this exact title owned by process pid."""

        def probe():
            # Before the first window is managed there is no client list: wmctrl fails.
            listing = self.run("wmctrl", "-l", "-p", check=False)
            for line in listing.decode(errors="replace").splitlines():
                fields = line.split(None, 4)
                if len(fields) == 5 and fields[2] == str(pid) and fields[4] == title:
                    return fields[0]
            return None

        return wait_until(f'a window titled "{title}"', probe, START_TIMEOUT, is_alive)

    def window_state(self, window):
        """The atoms in the window's _NET_WM_STATE."""
        text = self.run("xprop", "-id", window, "_NET_WM_STATE").decode()
        _, _, atoms = text.partition("=")
        return {atom.strip() for atom in atoms.split(",") if atom.strip()}

    def client_geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen, from xwininfo."""
        fields = {}
        for line in self.run("xwininfo", "-id", window).decode().splitlines():
            key, sep, value = line.strip().partition(":")
            if sep:
                fields[key] = value.strip()
        try:
            return tuple(int(fields[key]) for key in
                         ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))
        except (KeyError, ValueError):
            raise E2EError(f"unexpected xwininfo output for window {window}: {fields}")

    def close_window(self, window):
        """Ask the window to close, as its title bar's X does."""
        self.run("wmctrl", "-i", "-c", window)

    def screenshot(self):
        return XwdImage(self.run("xwd", "-root", "-silent"))


class Program:
    """The program under test, on an XSession, with a fresh settings folder."""

    def __init__(self, session, executable, *args):
        self.session = session
        self.executable = executable
        self.args = args
        self.process = None
        self._dir = None

    def __enter__(self):
        if not os.access(self.executable, os.X_OK):
            raise E2EError(f"no program at {self.executable}")
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-home-")
        self.config_home = os.path.join(self._dir.name, "config")
        runtime = os.path.join(self._dir.name, "runtime")
        os.mkdir(self.config_home)
        os.mkdir(runtime, 0o700)
        env = dict(self.session.env, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=self.config_home,
                   XDG_RUNTIME_DIR=runtime)
        self._log = os.path.join(self._dir.name, "output.log")
        with open(self._log, "wb") as out:
            self.process = subprocess.Popen([self.executable, *self.args], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out,
                                            stderr=subprocess.STDOUT)
        return self

    def __exit__(self, *exc):
        try:
            _stop(self.process)
        finally:
            self._dir.cleanup()
        return False

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        return _read_log(self._log)

    def check_running(self):
        code = self.process.poll()
        if code is not None:
            raise E2EError(f"the program exited early with code {code}; its output:\n"
                           + self.output())

    def wait_for_exit(self, timeout=EXIT_TIMEOUT):
        """The program's exit code; fails if it is still running after timeout seconds."""
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2EError(f"the program was still running {timeout:.0f} s later; its output:\n"
                           + self.output()) from None


class XwdImage:
    """A ZPixmap screenshot in X Window Dump format, as `xwd` writes it, readable pixel by pixel."""

    HEADER_FIELDS = 25  # CARD32 each, most significant byte first, then the window name
    COLOR_SIZE = 12  # one XWDColor entry: pixel, red, green, blue, flags, pad
    Z_PIXMAP = 2

    def __init__(self, data):
        if len(data) < 4 * self.HEADER_FIELDS:
            raise E2EError(f"xwd gave {len(data)} bytes, too few for a header")
        (header_size, version, pixmap_format, _depth, width, height, _xoffset, byte_order,
         _bitmap_unit, _bitmap_bit_order, _bitmap_pad, bits_per_pixel, bytes_per_line,
         _visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb, _colormap_entries,
         ncolors, *_window) = struct.unpack(">25I", data[:4 * self.HEADER_FIELDS])
        if version != 7 or pixmap_format != self.Z_PIXMAP or bits_per_pixel not in (24, 32):
            raise E2EError(f"unsupported xwd image: version {version}, format {pixmap_format}, "
                           f"{bits_per_pixel} bits per pixel")
        self.width = width
        self.height = height
        self._bytes_per_pixel = bits_per_pixel // 8
        self._bytes_per_line = bytes_per_line
        self._order = "little" if byte_order == 0 else "big"  # LSBFirst = 0, MSBFirst = 1
        self._masks = [(mask, (mask & -mask).bit_length() - 1) for mask in
                       (red_mask, green_mask, blue_mask)]
        self._pixels = data[header_size + ncolors * self.COLOR_SIZE:]
        if not (red_mask and green_mask and blue_mask):
            raise E2EError("xwd image has no colour masks (not a TrueColor screen)")
        if len(self._pixels) < bytes_per_line * height:
            raise E2EError(f"xwd image is cut short: {len(self._pixels)} bytes of pixels for "
                           f"{bytes_per_line} x {height}")

    def pixel(self, x, y):
        """(red, green, blue), each 0..255, of the pixel at x, y."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise E2EError(f"pixel {x},{y} is outside the {self.width}x{self.height} screen")
        start = y * self._bytes_per_line + x * self._bytes_per_pixel
        value = int.from_bytes(self._pixels[start:start + self._bytes_per_pixel], self._order)
        rgb = []
        for mask, shift in self._masks:
            maximum = mask >> shift
            rgb.append(((value & mask) >> shift) * 255 // maximum)
        return tuple(rgb)

    def save_png(self, path):
        """Write the image as a PNG, to look at after a run."""
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)  # no filter
            for x in range(self.width):
                rows.extend(self.pixel(x, y))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            f.write(chunk(b"IEND", b""))
