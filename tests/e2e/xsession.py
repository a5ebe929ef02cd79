# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The real program on a virtual X display, for the end-to-end tests and the timing benchmark.

XSession starts Xvfb and the openbox window manager and, when asked, a D-Bus session with the
accessibility bus (AT-SPI), so that the program's texts can be read as a screen reader reads them.
Program starts the built program on it with a settings folder of its own (SettingsFolder, which
can outlive one run of the program). Both stop every process they started, by its process id,
when their `with` block ends, however it ends; should the test process itself be killed, those
processes get SIGTERM from the kernel. The helpers below find the program's window, read
its state and geometry, close it like the title bar's X, send mouse and keyboard input through
XTest (xdotool, or XTestInput's direct calls for many events fast), read the X clipboard (xclip),
read the accessibility tree, and take a screenshot whose pixels can be read.

The timing benchmark (bench/run_timing.py) runs its windows on an XSession too: it starts its
own processes there (XSession.start), keeps the session's files in a folder of its own, and can
take openbox's click-to-focus grabs away.

Every wait is bounded: a sanitizer build starts slowly, so the bounds are generous.
Standard library only; the X tools come from Debian packages that ./build.sh installs. The
accessibility tree is read by accessible_tree.py in a process of its own, under Debian's
/usr/bin/python3, which has pyatspi.
"""

import ctypes
import json
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

TOOLS = ("Xvfb", "openbox", "wmctrl", "xprop", "xwininfo", "xwd", "xdotool", "xclip")
ACCESSIBILITY_TOOLS = ("dbus-daemon", "dbus-send", "/usr/libexec/at-spi-bus-launcher",
                       "/usr/libexec/at-spi2-registryd")
ACCESSIBLE_TREE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "accessible_tree.py")
# Its exit status when the tree changed under every attempt to read it.
TREE_KEPT_CHANGING = 3
DEBIAN_PYTHON = "/usr/bin/python3"

# Bounds on waiting, in seconds.
START_TIMEOUT = 60.0
EXIT_TIMEOUT = 60.0
STOP_TIMEOUT = 10.0
TOOL_TIMEOUT = 30.0


class E2EError(AssertionError):
    """A failed expectation about the program or the display."""


class TreeKeptChanging(E2EError):
    """The accessibility tree changed under every attempt to read it: read it again later."""


def require_tools(tools=TOOLS):
    missing = [tool for tool in tools if shutil.which(tool) is None]
    if missing:
        raise E2EError(f"missing tools: {', '.join(missing)} (./build.sh test installs them)")


def _end_with_us():
    """Run in a child before it starts: the child gets SIGTERM if this test process dies
    (killed at its time limit, say) before it could stop the child itself."""
    PR_SET_PDEATHSIG = 1
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


# Landlock (Linux 5.13 and later): the file-system rights that write, by bit.
_LANDLOCK_WRITE_FILE = 1 << 1
_LANDLOCK_DIRECTORY_WRITES = sum(1 << bit for bit in range(4, 13))  # remove, make
_LANDLOCK_REFER = 1 << 13  # from ABI version 2
_LANDLOCK_TRUNCATE = 1 << 14  # from ABI version 3
_SYS_LANDLOCK_CREATE_RULESET, _SYS_LANDLOCK_ADD_RULE, _SYS_LANDLOCK_RESTRICT_SELF = 444, 445, 446


class _LandlockPathBeneath(ctypes.Structure):
    _pack_ = 1
    _fields_ = [("allowed_access", ctypes.c_uint64), ("parent_fd", ctypes.c_int32)]


def _write_only_in(folders):
    """Run in a child before it starts: from then on it, and all it starts, can create, change or
    delete files only below these folders (and write to /dev/null); reading stays free."""
    libc = ctypes.CDLL(None, use_errno=True)
    libc.syscall.restype = ctypes.c_long
    abi = libc.syscall(_SYS_LANDLOCK_CREATE_RULESET, None, ctypes.c_size_t(0), ctypes.c_uint32(1))
    if abi < 1:
        raise OSError(ctypes.get_errno(), "Landlock is not available")
    file_rights = _LANDLOCK_WRITE_FILE | (_LANDLOCK_TRUNCATE if abi >= 3 else 0)
    rights = file_rights | _LANDLOCK_DIRECTORY_WRITES | (_LANDLOCK_REFER if abi >= 2 else 0)
    handled = ctypes.c_uint64(rights)
    ruleset = libc.syscall(_SYS_LANDLOCK_CREATE_RULESET, ctypes.byref(handled),
                           ctypes.c_size_t(8), ctypes.c_uint32(0))
    if ruleset < 0:
        raise OSError(ctypes.get_errno(), "cannot create a Landlock rule set")
    for path, allowed in [(folder, rights) for folder in folders] + [("/dev/null", file_rights)]:
        fd = os.open(path, os.O_PATH | os.O_CLOEXEC)
        rule = _LandlockPathBeneath(allowed, fd)
        if libc.syscall(_SYS_LANDLOCK_ADD_RULE, ctypes.c_int(ruleset), ctypes.c_int(1),
                        ctypes.byref(rule), ctypes.c_uint32(0)) != 0:
            raise OSError(ctypes.get_errno(), f"cannot allow writes below {path}")
        os.close(fd)
    PR_SET_NO_NEW_PRIVS = 38
    if (libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0
            or libc.syscall(_SYS_LANDLOCK_RESTRICT_SELF, ctypes.c_int(ruleset),
                            ctypes.c_uint32(0)) != 0):
        raise OSError(ctypes.get_errno(), "cannot restrict writes with Landlock")
    os.close(ruleset)


def _children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(child) for child in f.read().split()]
    except OSError:
        return []


class _WrapperProcess(subprocess.Popen):
    """A process that runs the one that matters as its child (/usr/bin/time, say): every signal
    goes to the child first, by its id, so that stopping the wrapper leaves nothing behind."""

    def send_signal(self, sig):
        if self.poll() is None:
            for child in _children(self.pid):
                try:
                    os.kill(child, sig)
                except ProcessLookupError:
                    pass
        super().send_signal(sig)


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


class _ProcessById:
    """A process that one of ours started for us, stopped by its id like ours (the accessibility
    bus's own dbus-daemon, started by its launcher)."""

    def __init__(self, pid, command):
        self.pid = pid
        self._command = command

    def poll(self):
        """None while it runs; it counts as ended once gone or a zombie, or when the id has
        passed to another program."""
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                stat = f.read()
        except OSError:
            return 0
        name = stat[stat.index("(") + 1:stat.rindex(")")]  # cut to 15 characters by the kernel
        state = stat[stat.rindex(")") + 1:].split()[0]
        return 0 if state == "Z" or name != self._command[:15] else None

    def _signal(self, number):
        if self.poll() is None:
            try:
                os.kill(self.pid, number)
            except ProcessLookupError:
                pass

    def terminate(self):
        self._signal(signal.SIGTERM)

    def kill(self):
        self._signal(signal.SIGKILL)

    def wait(self, timeout):
        deadline = time.monotonic() + timeout
        while self.poll() is None:
            if time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(self._command, timeout)
            time.sleep(0.05)
        return 0


def _stop_all(processes):
    """Stop the processes, last started first; all of them even when one fails to stop."""
    failure = None
    while processes:
        try:
            _stop(processes.pop())
        except BaseException as error:
            failure = failure or error
    if failure is not None:
        raise failure


def read_line(read_end, timeout, what, log=None):
    """The next line a process writes to a pipe (a file descriptor), such as the one a starting
    process writes once it is ready; fails when none comes within timeout seconds. Read a byte at
    a time, so that the lines after it stay in the pipe."""
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
        chunk = os.read(read_end, 1) if ready else b""
        if not chunk:
            why = "ended before it wrote a line" if ready else f"wrote no line in {timeout:.0f} s"
            raise E2EError(f"{what} {why}" + (":\n" + _read_log(log) if log is not None else ""))
        line += chunk
    return line.decode(errors="replace").strip()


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
    """Xvfb on a free display number, with openbox managing its windows.

    With accessibility=True also a D-Bus session bus, the accessibility bus and its registry, all
    started here (none is left to D-Bus activation, whose processes nobody would stop). Nodes of
    the childless_roles are read without their children, to keep reading a big table quick.

    With more_screens the display has further X screens of those sizes (separate X screens, each
    a screen of its own to Qt).

    With wm_grabs=False openbox runs without its click-to-focus bindings on client windows: with
    them every press goes to openbox first (a synchronous grab) and reaches the window only when
    openbox replays it, which puts the window manager's wake-ups into every press. Once started,
    wm_grabs tells whether the grabs are there (they stay when there is no stock configuration to
    take them out of).

    The logs and files of the session go to a temporary folder, removed at the end, or to the
    given folder, where they stay.
    """

    # The Qt platform plugin a program on it uses.
    qt_platform = "xcb"
    # Popen's options that run a process as the session's user: none, the test's own user.
    account = {}

    def __init__(self, width=1280, height=800, depth=24, accessibility=False, childless_roles=(),
                 wm_grabs=True, folder=None, more_screens=()):
        self.screen = (width, height)
        self.more_screens = tuple(more_screens)  # (width, height) of X screens 1, 2, ...
        self.depth = depth
        self.accessibility = accessibility
        self.childless_roles = tuple(childless_roles)
        self.wm_grabs = wm_grabs
        self.display = None
        self.env = None
        self._processes = []  # in the order started; stopped in reverse
        self._folder = folder
        self._dir = None

    def __enter__(self):
        require_tools(TOOLS + (ACCESSIBILITY_TOOLS if self.accessibility else ()))
        if self._folder is None:
            self._dir = tempfile.TemporaryDirectory(prefix="quillon-x-")
            self._folder = self._dir.name
        try:
            self._start_xvfb()
            self._start_openbox()
            if self.accessibility:
                self._start_accessibility()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            _stop_all(self._processes)
        finally:
            if self._dir is not None:
                self._dir.cleanup()
        return False

    def start(self, command, wrapper=False, **options):
        """Start a process on this display (in its environment unless env is given), with the
        options of subprocess.Popen; it gets SIGTERM should this process die, unless preexec_fn is
        given (None: nothing runs in the child before it starts). It is stopped by its id when
        the session ends, if not before (stop). A wrapper runs the process that matters as its
        child (/usr/bin/time): that child is stopped first."""
        options.setdefault("stdin", subprocess.DEVNULL)
        options.setdefault("preexec_fn", _end_with_us)
        options = dict(self.account, **options)
        if options.get("env") is None:
            options["env"] = self.env
        process = (_WrapperProcess if wrapper else subprocess.Popen)(command, **options)
        self._processes.append(process)
        return process

    def stop(self, process):
        """Stop a process that start gave, by its id: politely first, then for sure."""
        _stop(process)

    def _spawn(self, command, log_name, **options):
        with open(self.log_path(log_name), "ab") as out:
            return self.start(command, stdout=out, stderr=out, **options)

    def log_path(self, name):
        return os.path.join(self._folder, name)

    def run(self, *command, check=True):
        """Run an X tool on this display and return its standard output."""
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TOOL_TIMEOUT, **self.account)
        if check and result.returncode != 0:
            raise E2EError(f"{' '.join(command)} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
        return result.stdout

    def _start_xvfb(self):
        read_end, write_end = os.pipe()
        try:
            width, height = self.screen
            screens = [arg for number, (w, h) in enumerate(self.more_screens, start=1)
                       for arg in ("-screen", str(number), f"{w}x{h}x{self.depth}")]
            self._spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                         f"{width}x{height}x{self.depth}", *screens, "-nolisten", "tcp",
                         "-noreset"],
                        "xvfb.log", env=dict(os.environ), pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            # Xvfb writes the display number it took once it accepts connections.
            number = read_line(read_end, START_TIMEOUT, "Xvfb", self.log_path("xvfb.log"))
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display)
        for variable in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY"):
            self.env.pop(variable, None)

    def _openbox_config_without_grabs(self):
        """Openbox's stock configuration less its bindings on client windows, or None when there
        is none to start from."""
        try:
            with open("/etc/xdg/openbox/rc.xml") as f:
                stock = f.read()
        except OSError:
            return None
        config, count = re.subn(r'<context name="Client">.*?</context>', "", stock,
                                flags=re.DOTALL)
        if count != 1:
            return None
        path = self.log_path("openbox-rc.xml")
        with open(path, "w") as f:
            f.write(config)
        return path

    def _start_openbox(self):
        config = None if self.wm_grabs else self._openbox_config_without_grabs()
        self.wm_grabs = config is None
        openbox = self._spawn(["openbox", "--sm-disable",
                               *(["--config-file", config] if config else [])], "openbox.log")

        def running():
            if openbox.poll() is not None:
                raise E2EError("openbox exited:\n" + _read_log(self.log_path("openbox.log")))

        # A window manager announces itself on the root window.
        wait_until("openbox to manage the display",
                   lambda: b"window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                    check=False),
                   START_TIMEOUT, running)

    def _start_session_bus(self, config=None):
        """A D-Bus session bus of the session's own, with the given configuration file instead
        of the stock session one."""
        runtime = self._runtime_folder()
        read_end, write_end = os.pipe()
        try:
            self._spawn(["dbus-daemon", *([f"--config-file={config}"] if config else ["--session"]),
                         "--nofork", "--nopidfile",
                         "--address=unix:path=" + self.log_path("session-bus"),
                         f"--print-address={write_end}"],
                        "dbus.log", pass_fds=(write_end,))
            os.close(write_end)
            write_end = None
            address = read_line(read_end, START_TIMEOUT, "the D-Bus session bus",
                                self.log_path("dbus.log"))
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)
        self.env.update(DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)

    def _start_accessibility(self):
        """The accessibility bus and its registry on the session bus, started first where the
        session has none yet."""
        if "DBUS_SESSION_BUS_ADDRESS" not in self.env:
            self._start_session_bus()
        launcher = self._spawn(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                               "at-spi-bus.log")
        # Asked before its name is taken, the session bus would start a launcher of its own.
        self._wait_for_name("the accessibility bus launcher", "--session", "org.a11y.Bus",
                            launcher, "at-spi-bus.log")
        reply = self.run("dbus-send", "--session", "--print-reply=literal",
                         "--dest=org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus.GetAddress")
        accessibility_bus = reply.decode().strip()
        if not accessibility_bus:
            raise E2EError("the accessibility bus launcher gave no bus address")
        # The launcher stops the bus's daemon when it is stopped itself; should it fail to, the
        # daemon is stopped by its id after the launcher.
        reply = self.run("dbus-send", "--bus=" + accessibility_bus, "--print-reply=literal",
                         "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus.GetConnectionUnixProcessID",
                         "string:org.freedesktop.DBus").split()
        if len(reply) != 2 or reply[0] != b"uint32":
            raise E2EError(f"no process id for the accessibility bus: {reply}")
        self._processes.insert(self._processes.index(launcher),
                               _ProcessById(int(reply[1]), "dbus-daemon"))
        registry = self._spawn(["/usr/libexec/at-spi2-registryd"], "at-spi-registry.log")
        self._wait_for_name("the accessibility registry", "--bus=" + accessibility_bus,
                            "org.a11y.atspi.Registry", registry, "at-spi-registry.log")

    def _runtime_folder(self):
        runtime = self.log_path("runtime")
        os.mkdir(runtime, 0o700)
        return runtime

    def give(self, *folders):
        """Let the session's user have these folders of the test's, and all in them (nothing to
        do when that user is the test's own)."""

    def _wait_for_name(self, what, bus, name, process, log_name):
        def running():
            if process.poll() is not None:
                raise E2EError(f"{what} exited:\n" + _read_log(self.log_path(log_name)))

        def owned():
            reply = self.run("dbus-send", bus, "--print-reply=literal",
                             "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                             "org.freedesktop.DBus.NameHasOwner", "string:" + name, check=False)
            return reply.split() == [b"boolean", b"true"]

        wait_until(what, owned, START_TIMEOUT, running)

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

    def windows(self, pid):
        """The ids of the managed top-level windows owned by process pid, with their titles."""
        listing = self.run("wmctrl", "-l", "-p", check=False).decode(errors="replace")
        return [(fields[0], fields[4] if len(fields) == 5 else "") for fields in
                (line.split(None, 4) for line in listing.splitlines())
                if len(fields) >= 3 and fields[2] == str(pid)]

    def is_maximised(self, window):
        """Whether the window is maximised, and what says so."""
        state = self.window_state(window)
        return ({"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"} <= state,
                f"_NET_WM_STATE {sorted(state)}")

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

    def window_screenshot(self, window):
        """The window's own picture, as its program painted it. On the screen openbox can keep a
        black frame background over a dialog that never resizes; this reads the dialog itself."""
        return XwdImage(self.run("xwd", "-id", window, "-silent"))

    # Input, through XTest. A gesture is one xdotool call: `mousemove --sync` hangs when the
    # pointer is already there, and `--window` sends synthetic events, which Qt ignores.

    def xdotool(self, *commands):
        self.run("xdotool", *(str(command) for command in commands))

    def press(self, x, y, button=1):
        """Move the pointer to x, y and hold a mouse button down there."""
        self.xdotool("mousemove", x, y, "mousedown", button)

    def release(self, button=1):
        self.xdotool("mouseup", button)

    def click(self, x, y, button=1):
        self.xdotool("mousemove", x, y, "click", button)

    def key(self, *keys):
        """Press and release keys (X key names such as Return or BackSpace), one after another."""
        self.xdotool("key", "--delay", 30, *keys)

    def type_text(self, text):
        self.xdotool("type", "--delay", 30, text)

    # The X clipboard lives in its owner: read it while the program runs.

    def clipboard(self):
        """The CLIPBOARD selection's text as bytes, or None when nothing offers text there."""
        result = subprocess.run(["xclip", "-selection", "clipboard", "-o"], env=self.env,
                                stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=TOOL_TIMEOUT)
        return result.stdout if result.returncode == 0 else None

    def take_clipboard(self, text):
        """Put text on the CLIPBOARD selection from an xclip of ours, which holds it until another
        client (the program) takes the selection over."""
        owner = self._spawn(["xclip", "-quiet", "-selection", "clipboard", "-i"], "xclip.log",
                            stdin=subprocess.PIPE)
        owner.stdin.write(text)
        owner.stdin.close()

        def running():
            if owner.poll() is not None and self.clipboard() != text:
                raise E2EError("xclip exited:\n" + _read_log(self.log_path("xclip.log")))

        wait_until("xclip to own the clipboard", lambda: self.clipboard() == text, TOOL_TIMEOUT,
                   running)

    # Accessibility (needs accessibility=True).

    def accessible_tree(self, pid):
        """The accessibility tree of the application with process id pid, as an Accessible; None
        while the application has not registered."""
        if not self.accessibility:
            raise E2EError("this XSession was started without accessibility")
        python = DEBIAN_PYTHON if os.access(DEBIAN_PYTHON, os.X_OK) else sys.executable
        command = (python, ACCESSIBLE_TREE, str(pid), *self.childless_roles)
        result = subprocess.run(command, env=self.env, stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=TOOL_TIMEOUT, **self.account)
        if result.returncode == TREE_KEPT_CHANGING:
            raise TreeKeptChanging(result.stderr.decode(errors="replace").strip())
        if result.returncode != 0:
            raise E2EError(f"{' '.join(command)} failed ({result.returncode}): "
                           f"{result.stderr.decode(errors='replace').strip()}")
        data = json.loads(result.stdout)
        return Accessible(data) if data else None


class XTestInput:
    """A connection of our own to the display that sends XTest input directly, without a process
    per event: for many events fast. Positions are on the screen; buttons 1 left, 2 middle,
    3 right; keys by X key name (Return, BackSpace, a, 5, minus, ...)."""

    def __init__(self, display):
        self._x11 = ctypes.CDLL("libX11.so.6")
        self._xtst = ctypes.CDLL("libXtst.so.6")
        self._x11.XOpenDisplay.restype = ctypes.c_void_p
        self._x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for name in ("XCloseDisplay", "XFlush"):
            getattr(self._x11, name).argtypes = [ctypes.c_void_p]
        self._x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11.XStringToKeysym.restype = ctypes.c_ulong
        self._x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self._x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self._x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self._xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                                    ctypes.c_int, ctypes.c_ulong]
        self._xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                    ctypes.c_ulong]
        self._xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self._display = self._x11.XOpenDisplay(display.encode())
        if not self._display:
            raise E2EError(f"cannot open display {display} for XTest input")
        self._keycodes = {}

    def close(self):
        if self._display:
            self._x11.XCloseDisplay(self._display)
            self._display = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def keycode(self, name):
        if name not in self._keycodes:
            keysym = self._x11.XStringToKeysym(name.encode())
            code = self._x11.XKeysymToKeycode(self._display, keysym) if keysym else 0
            if not code:
                raise E2EError(f"no key {name!r} on the display's keyboard")
            self._keycodes[name] = code
        return self._keycodes[name]

    def move(self, x, y):
        self._xtst.XTestFakeMotionEvent(self._display, -1, x, y, 0)

    def button(self, button, down):
        self._xtst.XTestFakeButtonEvent(self._display, button, int(down), 0)

    def key(self, name, down):
        self._xtst.XTestFakeKeyEvent(self._display, self.keycode(name), int(down), 0)

    def flush(self):
        self._x11.XFlush(self._display)

    def sync(self):
        """Wait until the X server has taken every event sent so far."""
        self._x11.XSync(self._display, 0)


class Accessible:
    """One node of an application's accessibility tree, as AT-SPI gave it at one moment.

    A QMainWindow is role "frame"; a QLabel's text is its name; a QLineEdit is role "text" named
    by its accessible name, its content in .text; a QMessageBox is role "alert"; a page tab list
    is named after its current page. Widgets on a hidden page are not "showing".
    """

    def __init__(self, data, parent=None):
        self.parent = parent
        self.role = data["role"]
        self.name = data["name"]
        self.description = data["description"]
        self.states = frozenset(data["states"])
        self.extents = tuple(data["extents"]) if data["extents"] is not None else None
        self.text = data["text"]
        self.children = [Accessible(child, self) for child in data["children"]]

    def __repr__(self):
        return f"{self.role} {self.name!r}"

    @property
    def showing(self):
        return "showing" in self.states

    def centre(self):
        """The middle of the node on the screen, to click at."""
        if not self.extents or self.extents[2] <= 0 or self.extents[3] <= 0:
            raise E2EError(f"{self!r} has no place on the screen (extents {self.extents})")
        x, y, width, height = self.extents
        return x + width // 2, y + height // 2

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()

    def find_all(self, role=None, name=None, showing=None):
        """Every node below and including this one with the given role, name and showing
        state (None matches any)."""
        return [node for node in self.walk()
                if (role is None or node.role == role) and (name is None or node.name == name)
                and (showing is None or node.showing == showing)]

    def find(self, role=None, name=None, showing=None):
        """The first such node; fails, listing the nodes of that role, when there is none."""
        found = self.find_all(role, name, showing)
        if not found:
            same_role = self.find_all(role) if role is not None else []
            raise E2EError(f"no {role or 'node'} named {name!r}"
                           + (" that is showing" if showing else "")
                           + f" under {self!r}; nodes of that role: {same_role[:20]}")
        return found[0]


class SettingsFolder:
    """The per-user configuration and data folders (XDG_CONFIG_HOME, XDG_DATA_HOME) for runs of
    the program, one after another; path is the settings file's place."""

    def __enter__(self):
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-user-")
        self.config_home = os.path.join(self._dir.name, "config")
        self.data_home = os.path.join(self._dir.name, "data")
        os.mkdir(self.config_home)
        os.mkdir(self.data_home)
        self.path = os.path.join(self.config_home, "Tarnwell", "Quillon", "Quillon.ini")
        return self

    def __exit__(self, *exc):
        self._dir.cleanup()
        return False

    def write(self, *lines):
        """A settings file of these lines, each ended by CR LF as the program writes them."""
        os.makedirs(os.path.dirname(self.path), exist_ok=True)
        with open(self.path, "wb") as f:
            f.write("".join(line + "\r\n" for line in lines).encode())

    def read(self):
        """The settings file's bytes, or None when there is no file."""
        try:
            with open(self.path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None


class Program:
    """The program under test, on an XSession, with a settings folder: a fresh one, or the given
    SettingsFolder (for runs one after another). Its home, cache, temporary and working folders
    are temporary ones of its own. With write_only_in_temp=True it cannot write anywhere else
    (Landlock), whatever a user does in its file dialogs. It runs as the session's user unless
    account gives Popen's options for another."""

    def __init__(self, session, executable, *args, settings=None, write_only_in_temp=False,
                 account=None):
        self.session = session
        # Popen's options for the user it runs as: by default the session's.
        self.account = session.account if account is None else account
        self.executable = executable
        self.args = args
        self.settings = settings
        self.write_only_in_temp = write_only_in_temp
        self.process = None
        self._dir = None
        self._own_settings = None

    def __enter__(self):
        if not os.access(self.executable, os.X_OK):
            raise E2EError(f"no program at {self.executable}")
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-home-")
        try:
            if self.settings is None:
                self._own_settings = SettingsFolder()
                self.settings = self._own_settings.__enter__()
            self.config_home = self.settings.config_home
            folders = {name: os.path.join(self._dir.name, name)
                       for name in ("runtime", "home", "cache", "state", "tmp", "work")}
            for folder in folders.values():
                os.mkdir(folder, 0o700)
            env = dict(self.session.env, QT_QPA_PLATFORM=self.session.qt_platform,
                       XDG_CONFIG_HOME=self.config_home,
                       XDG_DATA_HOME=self.settings.data_home, XDG_RUNTIME_DIR=folders["runtime"],
                       HOME=folders["home"], XDG_CACHE_HOME=folders["cache"],
                       XDG_STATE_HOME=folders["state"], TMPDIR=folders["tmp"], LC_ALL="C.UTF-8")
            if self.session.accessibility:
                env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
            writable = (self._dir.name, self.settings.config_home, self.settings.data_home)

            def before_start():
                _end_with_us()
                if self.write_only_in_temp:
                    _write_only_in(writable)

            self._log = os.path.join(self._dir.name, "output.log")
            self.session.give(self._dir.name, os.path.dirname(self.settings.config_home))
            with open(self._log, "wb") as out:
                self.process = subprocess.Popen([self.executable, *self.args], env=env,
                                                cwd=folders["work"], stdin=subprocess.DEVNULL,
                                                stdout=out, stderr=subprocess.STDOUT,
                                                preexec_fn=before_start, **self.account)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            _stop(self.process)
        finally:
            try:
                if self._own_settings is not None:
                    self._own_settings.__exit__(None, None, None)
            finally:
                self._dir.cleanup()
        return False

    @property
    def pid(self):
        return self.process.pid

    def output(self):
        return _read_log(self._log)

    def kill(self):
        """Kill the program at once (SIGKILL, by its id), as a crash or a power cut would end it,
        and reap it; returns its exit status (-9)."""
        self.process.kill()
        return self.process.wait(timeout=STOP_TIMEOUT)

    def check_running(self):
        code = self.process.poll()
        if code is not None:
            raise E2EError(f"the program exited early with code {code}; its output:\n"
                           + self.output())

    def accessible_tree(self):
        """The program's accessibility tree now (None before it has registered)."""
        self.check_running()
        return self.session.accessible_tree(self.pid)

    def wait_for_tree(self, what, probe, timeout=START_TIMEOUT, seen=None):
        """Read the accessibility tree until probe(tree) gives something truthy, and return that.
        seen(tree), when given, tells in the failure message what the last tree showed."""
        last = {}

        def round_():
            try:
                tree = last["tree"] = self.accessible_tree()
            except TreeKeptChanging as error:  # the window is busy changing: the next round reads
                last["tree"], last["error"] = None, error
                return None
            last["error"] = None
            if tree is None:
                return None
            try:
                return probe(tree)
            except E2EError as error:  # what it looks for is not there yet
                last["error"] = error
                return None

        def last_seen():
            tree = last.get("tree")
            if last.get("error") is not None:
                return str(last["error"])
            if tree is None:
                return "the program had not registered with the accessibility bus"
            return seen(tree) if seen is not None else repr(tree)

        return wait_until(what, round_, timeout, self.check_running, last_seen)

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

    def bounding_box(self, region, wanted):
        """(left, top, width, height) of the pixels inside region (left, top, width, height) whose
        colour satisfies wanted(rgb), or None when there are none."""
        left, top, width, height = region
        xs, ys = [], []
        for y in range(max(top, 0), min(top + height, self.height)):
            for x in range(max(left, 0), min(left + width, self.width)):
                if wanted(self.pixel(x, y)):
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1

    def rgb_row(self, y, left=0, width=None):
        """The pixels of row y from left on, width of them (to the right edge by default), as
        red, green, blue bytes one after another."""
        width = self.width - left if width is None else width
        if not (0 <= y < self.height and 0 <= left and left + width <= self.width):
            raise E2EError(f"row {y} from {left}, {width} wide, is outside the "
                           f"{self.width}x{self.height} screen")
        step = self._bytes_per_pixel
        if self._order == "little" and [mask for mask, _ in self._masks] == [0xFF0000, 0xFF00,
                                                                              0xFF]:
            # The usual 24-bit screen, blue, green, red (and a pad byte at 32 bits per pixel):
            # sliced at C speed, as a 4K screenshot is 8 million pixels.
            start = y * self._bytes_per_line + step * left
            pixels = self._pixels[start:start + step * width]
            row = bytearray(3 * width)
            row[0::3], row[1::3], row[2::3] = pixels[2::step], pixels[1::step], pixels[0::step]
            return bytes(row)
        return b"".join(bytes(self.pixel(x, y)) for x in range(left, left + width))

    def contains_colour(self, region, rgb):
        """Whether a pixel inside region (left, top, width, height) is exactly of colour rgb."""
        left, top, width, height = region
        right, bottom = min(left + width, self.width), min(top + height, self.height)
        left, top = max(left, 0), max(top, 0)
        wanted = bytes(rgb)
        for y in range(top, bottom):
            row = self.rgb_row(y, left, max(right - left, 0))
            found = row.find(wanted)
            while found >= 0:
                if found % 3 == 0:
                    return True
                found = row.find(wanted, found + 1)
        return False

    def save_png(self, path):
        """Write the image as a PNG, to look at after a run."""
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)  # no filter
            rows.extend(self.rgb_row(y))

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body
                    + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(rows), 6)))
            f.write(chunk(b"IEND", b""))
