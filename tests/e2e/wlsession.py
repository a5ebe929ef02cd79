# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""The real program on a headless Wayland compositor, for the end-to-end tests.

CompositorSession holds what every compositor's session shares: it runs the compositor, the
program and every tool as an unprivileged user, with a runtime folder of their own, offers
XSession's helpers so that MainWindow drives the program on it as on X, sends mouse input through
the compositor's pointer and reads the clipboard with wl-paste. Two compositors:

WaylandSession starts sway with its headless backend and software renderer (wlroots:
WLR_BACKENDS=headless, WLR_RENDERER=pixman) and, when asked, the same D-Bus session and
accessibility bus as XSession: the window is found and closed through sway's IPC (swaymsg),
mouse input goes through the zwlr_virtual_pointer_v1 protocol (VirtualPointer, created before the
program starts, so that the program finds the seat with its pointer), pixels come from grim. With
xwayland=True sway also serves X clients, and a program on it runs through XWayland (Qt's xcb
plugin) instead.

MutterSession starts GNOME's mutter headless (--headless --virtual-monitor, no X server) in a
D-Bus session of its own with PipeWire: input goes through mutter's remote desktop over D-Bus
(RemoteDesktopPointer), windows are found through the accessibility tree and closed by mutter's
Alt+F4; it has no screenshots (see MutterSession).

Run as root (CI), the compositor, the program and every tool run as "nobody": sway is not meant
to run as root, and a program must not be. The session's folders are given to that user; the
test process, as root, reads and removes them.

Standard library only, but for mutter's remote desktop, spoken through Debian's python3-dbus;
sway, grim, wl-clipboard, mutter and PipeWire come from Debian packages that ./build.sh installs.
"""

import glob
import json
import os
import pwd
import socket
import struct
import subprocess
import tempfile
import time

from xsession import (ACCESSIBILITY_TOOLS, START_TIMEOUT, TOOL_TIMEOUT, E2EError, XSession,
                      XwdImage, _read_log, require_tools, wait_until)

# Linux input button codes (linux/input-event-codes.h), by X button number.
BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT


def _on_path(tool):
    """Whether tool (a name, or an absolute path) is there to run."""
    if tool.startswith("/"):
        return os.access(tool, os.X_OK)
    return any(os.access(os.path.join(folder, tool), os.X_OK)
               for folder in os.environ.get("PATH", "").split(os.pathsep))


class WaylandError(E2EError):
    """The compositor refused a request (a wl_display error event)."""


class VirtualPointer:
    """A Wayland client of our own that moves the seat's pointer and presses its buttons through
    zwlr_virtual_pointer_v1, speaking the wire protocol itself: each message is its object id,
    then its size (upper 16 bits) and opcode (lower 16), then its arguments, 32-bit little-endian
    words (ours are uints only, and one string at bind). Every gesture ends with a round trip
    (wl_display.sync), so the compositor has handled it when a call returns."""

    # Requests, by opcode.
    DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
    REGISTRY_BIND = 0
    MANAGER_CREATE_VIRTUAL_POINTER = 0
    POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME, POINTER_DESTROY = 1, 2, 4, 8
    # Events.
    DISPLAY_ERROR = 0
    REGISTRY_GLOBAL = 0
    CALLBACK_DONE = 0

    def __init__(self, socket_path, width, height):
        self.extent = (width, height)
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(START_TIMEOUT)
        self._socket.connect(socket_path)
        self._next_id = 2  # 1 is wl_display
        self._buffer = b""
        registry = self._new_id()
        self._send(1, self.DISPLAY_GET_REGISTRY, struct.pack("<I", registry))
        interfaces = {}
        for obj, opcode, body in self._until_done():
            if obj == registry and opcode == self.REGISTRY_GLOBAL:
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                version = struct.unpack_from("<I", body, 8 + (length + 3) // 4 * 4)[0]
                interfaces[interface] = (name, version)
        if "zwlr_virtual_pointer_manager_v1" not in interfaces:
            self.close()
            raise E2EError("the compositor offers no zwlr_virtual_pointer_manager_v1; it has "
                           f"{sorted(interfaces)}")
        name, _ = interfaces["zwlr_virtual_pointer_manager_v1"]
        manager = self._new_id()
        self._send(registry, self.REGISTRY_BIND,
                   struct.pack("<I", name) + self._string("zwlr_virtual_pointer_manager_v1")
                   + struct.pack("<II", 1, manager))
        self._pointer = self._new_id()
        # No seat: the compositor's default one.
        self._send(manager, self.MANAGER_CREATE_VIRTUAL_POINTER,
                   struct.pack("<II", 0, self._pointer))
        self.round_trip()

    def close(self):
        if self._socket is not None:
            self._socket.close()
            self._socket = None

    def move(self, x, y):
        width, height = self.extent
        self._send(self._pointer, self.POINTER_MOTION_ABSOLUTE,
                   struct.pack("<IIIII", self._time(), x, y, width, height))
        self._send(self._pointer, self.POINTER_FRAME)

    def button(self, button, down):
        self._send(self._pointer, self.POINTER_BUTTON,
                   struct.pack("<III", self._time(), BUTTONS[button], int(down)))
        self._send(self._pointer, self.POINTER_FRAME)

    def round_trip(self):
        for _ in self._until_done():
            pass

    # The wire

    @staticmethod
    def _time():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    @staticmethod
    def _string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _new_id(self):
        self._next_id += 1
        return self._next_id - 1

    def _send(self, obj, opcode, arguments=b""):
        self._socket.sendall(struct.pack("<II", obj, (8 + len(arguments)) << 16 | opcode)
                             + arguments)

    def _until_done(self):
        """The events that come before a wl_display.sync sent now is done."""
        callback = self._new_id()
        self._send(1, self.DISPLAY_SYNC, struct.pack("<I", callback))
        while True:
            while len(self._buffer) >= 8:
                obj, size_opcode = struct.unpack_from("<II", self._buffer)
                size = size_opcode >> 16
                if len(self._buffer) < size:
                    break
                body, self._buffer = self._buffer[8:size], self._buffer[size:]
                opcode = size_opcode & 0xFFFF
                if obj == 1 and opcode == self.DISPLAY_ERROR:
                    _, code, length = struct.unpack_from("<III", body)
                    raise WaylandError(f"the compositor ended our connection: error {code}, "
                                       f"{body[12:12 + length - 1].decode(errors='replace')}")
                if obj == callback and opcode == self.CALLBACK_DONE:
                    return
                yield obj, opcode, body
            data = self._socket.recv(65536)
            if not data:
                raise E2EError("the compositor closed our connection")
            self._buffer += data


class PpmImage(XwdImage):
    """A screenshot as grim writes it with -t ppm (binary P6, 8 bits a channel)."""

    def __init__(self, data):
        fields, position = [], 2
        if not data.startswith(b"P6"):
            raise E2EError(f"grim gave no PPM image: {data[:16]!r}")
        while len(fields) < 3:
            while data[position:position + 1].isspace():
                position += 1
            end = position
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(int(data[position:end]))
            position = end
        width, height, maximum = fields
        if maximum != 255:
            raise E2EError(f"PPM image with {maximum} as its largest value")
        self.width, self.height = width, height
        self._pixels = data[position + 1:]
        if len(self._pixels) < 3 * width * height:
            raise E2EError(f"PPM image cut short: {len(self._pixels)} bytes for {width}x{height}")

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise E2EError(f"pixel {x},{y} is outside the {self.width}x{self.height} screen")
        start = 3 * (y * self.width + x)
        return tuple(self._pixels[start:start + 3])

    def rgb_row(self, y, left=0, width=None):
        width = self.width - left if width is None else width
        start = 3 * (y * self.width + left)
        return bytes(self._pixels[start:start + 3 * width])


class CompositorSession(XSession):
    """What a headless Wayland compositor's session shares, whichever compositor it is: the
    unprivileged user it runs as, its runtime and home folders, the environment its clients get,
    input through the compositor's pointer and the clipboard through wl-paste. A subclass starts
    its compositor (_start_compositor), makes its pointer (_make_pointer) and finds, reads and
    closes windows its own way."""

    qt_platform = "wayland"
    # The tools the session needs on the PATH, and why a machine cannot run it (skip_reason).
    TOOLS = ()
    # How many times a window's close had to be asked for again.
    close_retries = 0

    def __init__(self, width=1024, height=768, accessibility=False, childless_roles=()):
        super().__init__(width, height, accessibility=accessibility,
                         childless_roles=childless_roles)
        self.account = {}
        self._user = None
        self.pointer = None
        self.runtime = None

    @classmethod
    def skip_reason(cls):
        """Why sessions of this compositor cannot run here, or None."""
        missing = [tool for tool in cls.TOOLS + ACCESSIBILITY_TOOLS if not _on_path(tool)]
        if missing:
            return f"missing tools: {', '.join(missing)} (./build.sh test installs them)"
        if os.geteuid() == 0:
            try:
                pwd.getpwnam("nobody")
            except KeyError:
                return "running as root, and there is no user 'nobody' to run the compositor as"
        return None

    def __enter__(self):
        require_tools(self.TOOLS + (ACCESSIBILITY_TOOLS if self.accessibility else ()))
        self._dir = tempfile.TemporaryDirectory(prefix="quillon-wl-")
        self._folder = self._dir.name
        if os.geteuid() == 0:
            self._user = pwd.getpwnam("nobody")
            self.account = {"user": self._user.pw_uid, "group": self._user.pw_gid,
                            "extra_groups": []}
        try:
            self.runtime = self.log_path("runtime")
            os.mkdir(self.runtime, 0o700)
            os.mkdir(self.log_path("home"), 0o700)
            self.give(self._folder)
            # The test's environment (the sanitizers' options with it) less its own desktop's.
            self.env = {key: value for key, value in os.environ.items()
                        if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK",
                                       "DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS",
                                       "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP")}
            self.env.update(HOME=self.log_path("home"), XDG_RUNTIME_DIR=self.runtime)
            if "ASAN_OPTIONS" in self.env:
                # Qt's Wayland plugin keeps allocations to the process's end that the sanitizers'
                # suppressions pass over by its library's name; the fast unwinder stops short of
                # that library in some of their stacks.
                self.env["ASAN_OPTIONS"] += ":fast_unwind_on_malloc=0"
            self._start_compositor()
            self.pointer = self._make_pointer()
            self._started()
            if self.accessibility:
                self._start_accessibility()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        if self.pointer is not None:
            self.pointer.close()
        return super().__exit__(*exc)

    def _start_compositor(self):
        raise NotImplementedError

    def _make_pointer(self):
        raise NotImplementedError

    def _started(self):
        """What a session does once its compositor and pointer are there (nothing by default)."""

    def _check_running(self, process, name):
        """Fail with its log (name.log) should one of the session's processes have exited."""
        if process.poll() is not None:
            raise E2EError(f"{name} exited:\n" + _read_log(self.log_path(f"{name}.log")))
        return True

    def _wait_for_display(self, compositor, name, also=lambda entries: True):
        """The compositor's Wayland socket in the runtime folder, once it is there (and what also
        waits for among the folder's entries), set as WAYLAND_DISPLAY by its path: the program
        has a runtime folder of its own."""

        def ready():
            self._check_running(compositor, name)
            entries = os.listdir(self.runtime)
            display = [entry for entry in entries if entry.startswith("wayland-")
                       and not entry.endswith(".lock")]
            return display[0] if display and also(entries) else None

        display = wait_until(f"the Wayland socket of {name}", ready, START_TIMEOUT)
        self.env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, display)

    def give(self, *folders):
        if self._user is None:
            return
        for folder in folders:
            os.lchown(folder, self._user.pw_uid, self._user.pw_gid)
            for root, dirs, files in os.walk(folder):
                for name in [root, *(os.path.join(root, entry) for entry in dirs + files)]:
                    os.lchown(name, self._user.pw_uid, self._user.pw_gid)

    def _runtime_folder(self):
        return self.runtime

    # Input, through the compositor's pointer.

    def press(self, x, y, button=1):
        self.pointer.move(x, y)
        self.pointer.button(button, True)
        self.pointer.round_trip()

    def release(self, button=1):
        self.pointer.button(button, False)
        self.pointer.round_trip()

    def click(self, x, y, button=1):
        self.pointer.move(x, y)
        self.pointer.button(button, True)
        self.pointer.button(button, False)
        self.pointer.round_trip()

    def clipboard(self):
        """The clipboard's text as bytes, or None when nothing offers text there."""
        result = subprocess.run(["wl-paste", "--no-newline"],
                                env=self.env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=30, **self.account)
        return result.stdout if result.returncode == 0 else None


class WaylandSession(CompositorSession):
    """sway on a headless output of width x height, as XSession is Xvfb with openbox."""

    TOOLS = ("sway", "swaymsg", "grim", "wl-paste")

    def __init__(self, width=1024, height=768, accessibility=False, childless_roles=(),
                 xwayland=False):
        super().__init__(width, height, accessibility=accessibility,
                         childless_roles=childless_roles)
        self.xwayland = xwayland
        if xwayland:
            self.qt_platform = "xcb"

    def _start_compositor(self):
        self._start_sway()

    def _make_pointer(self):
        return VirtualPointer(self.env["WAYLAND_DISPLAY"], *self.screen)

    def _started(self):
        if self.xwayland:
            self._start_xwayland()

    def _start_sway(self):
        width, height = self.screen
        config = self.log_path("sway.conf")
        with open(config, "w") as f:
            # No borders, no bar: the one window fills the output, as maximised.
            f.write(f"output HEADLESS-1 resolution {width}x{height} position 0 0\n"
                    "default_border none\ndefault_floating_border none\n"
                    f"xwayland {'enable' if self.xwayland else 'disable'}\n")
        self.give(config)
        self.env.update(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1")
        sway = self._spawn(["sway", "--config", config], "sway.log")
        self._wait_for_display(sway, "sway",
                               lambda entries: any(entry.startswith("sway-ipc.")
                                                   for entry in entries))
        ipc = [entry for entry in os.listdir(self.runtime) if entry.startswith("sway-ipc.")][0]
        self.env["SWAYSOCK"] = os.path.join(self.runtime, ipc)
        wait_until("sway's headless output",
                   lambda: any(output.get("active") for output in self.swaymsg("get_outputs")),
                   START_TIMEOUT)

    def _start_xwayland(self):
        """The X display sway serves: sway starts Xwayland and tells its own children DISPLAY."""
        told = self.log_path("display")
        self.swaymsg("command", f"exec printenv DISPLAY > {told}")

        def display():
            try:
                with open(told) as f:
                    return f.read().strip()
            except OSError:
                return None

        self.display = wait_until("sway to tell its X display", display, START_TIMEOUT)
        self.env["DISPLAY"] = self.display

    def swaymsg(self, kind, *message):
        return json.loads(self.run("swaymsg", "--raw", "--type", kind, *message))

    # Windows

    def _views(self):
        """Every window in sway's tree, with the output it is on."""
        def walk(node, output):
            if node.get("type") == "output":
                output = node
            if node.get("pid") is not None:
                yield node, output
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield from walk(child, output)

        return list(walk(self.swaymsg("get_tree"), None))

    def _view(self, window):
        for node, output in self._views():
            if node["id"] == window:
                return node, output
        raise E2EError(f"no window {window} in sway's tree")

    def find_window(self, title, pid, is_alive=None):
        def probe():
            for node, _ in self._views():
                if node["pid"] == pid and node.get("name") == title:
                    return node["id"]
            return None

        return wait_until(f'a window titled "{title}"', probe, START_TIMEOUT, is_alive)

    def windows(self, pid):
        return [(node["id"], node.get("name") or "") for node, _ in self._views()
                if node["pid"] == pid]

    def is_maximised(self, window):
        """Whether the window fills its output: sway tiles the one window of a workspace over
        all of it, which is what a maximised window is there."""
        node, output = self._view(window)
        rect, full = node["rect"], output["rect"]
        return rect == full, f"window at {rect}, its output at {full}"

    def client_geometry(self, window):
        node, _ = self._view(window)
        rect = node["rect"]
        return rect["x"], rect["y"], rect["width"], rect["height"]

    def close_window(self, window):
        """Ask the window to close, as a desktop's close button does (xdg_toplevel.close)."""
        self.swaymsg("command", f"[con_id={window}] kill")

    def screenshot(self):
        return PpmImage(self.run("grim", "-t", "ppm", "-"))


class RemoteDesktopPointer:
    """The mouse and keyboard of mutter's remote desktop (org.gnome.Mutter.RemoteDesktop, over
    the session's D-Bus bus), as VirtualPointer is sway's: a remote desktop session with a screen
    cast session of its own that records the primary monitor (absolute pointer motion is given in
    a stream's coordinates; nothing consumes the stream), started at once. Each call waits for
    mutter's reply, which comes when mutter has taken the event into its input handling, so
    round_trip has nothing left to wait for. Through Debian's python3-dbus (libdbus)."""

    DESKTOP, CAST = "org.gnome.Mutter.RemoteDesktop", "org.gnome.Mutter.ScreenCast"
    # Linux key codes (linux/input-event-codes.h).
    KEY_LEFTSHIFT, KEY_LEFTALT, KEY_F4 = 42, 56, 62

    def __init__(self, address):
        import dbus  # python3-dbus, which skip_reason asks for

        self._error = dbus.exceptions.DBusException
        self._bus = dbus.bus.BusConnection(address)
        self._session = None
        try:
            self._session = self._call(self.DESKTOP, "/org/gnome/Mutter/RemoteDesktop",
                                       self.DESKTOP, "CreateSession", "")
            session_id = self._call(self.DESKTOP, self._session, "org.freedesktop.DBus.Properties",
                                    "Get", "ss", self.DESKTOP + ".Session", "SessionId")
            cast = self._call(self.CAST, "/org/gnome/Mutter/ScreenCast", self.CAST,
                              "CreateSession", "a{sv}", {"remote-desktop-session-id": session_id})
            self._stream = self._call(self.CAST, cast, self.CAST + ".Session", "RecordMonitor",
                                      "sa{sv}", "", {})
            self._notify("Start", "")
        except BaseException:
            self.close()
            raise

    def close(self):
        if self._bus is None:
            return
        try:
            if self._session is not None:
                self._notify("Stop", "")
        except E2EError:  # mutter has gone, and the session with it
            pass
        finally:
            self._bus.close()
            self._bus = None

    def move(self, x, y):
        self._notify("NotifyPointerMotionAbsolute", "sdd", self._stream, float(x), float(y))

    def button(self, button, down):
        self._notify("NotifyPointerButton", "ib", BUTTONS[button], bool(down))

    def key(self, code, down):
        self._notify("NotifyKeyboardKeycode", "ub", code, bool(down))

    def round_trip(self):
        """Nothing to wait for: every call above returned with mutter's reply."""

    def _notify(self, method, signature, *arguments):
        self._call(self.DESKTOP, self._session, self.DESKTOP + ".Session", method, signature,
                   *arguments)

    def _call(self, service, path, interface, method, signature, *arguments):
        try:
            return self._bus.call_blocking(service, path, interface, method, signature,
                                           arguments, timeout=TOOL_TIMEOUT)
        except self._error as error:
            raise E2EError(f"{interface}.{method} failed: {error}") from None


class MutterSession(CompositorSession):
    """GNOME's mutter, headless with one virtual monitor of width x height and no X server, in a
    D-Bus session of its own (with PipeWire, which its screen cast sessions need), as
    WaylandSession is sway. Input goes through mutter's remote desktop (RemoteDesktopPointer).

    Bare mutter has no window list a client can read, no screenshots for a client (GNOME Shell
    adds those) and no IPC: with accessibility=True windows are found, measured and told maximised
    through the accessibility tree; without it, a window counts as there once its process runs
    Qt's Wayland threads (connected to mutter; the caller gives the window time to show), and is
    taken to fill the one monitor. Windows close as a desktop closes them, by mutter's own Alt+F4
    on the focused window. screenshot() fails. Qt draws no decorations of its own here
    (QT_WAYLAND_DISABLE_WINDOWDECORATION), as sway draws no borders, so that a maximised window's
    contents start at the monitor's corner."""

    TOOLS = ("mutter", "pipewire", "dbus-daemon", "dbus-send", "wl-paste")
    # mutter's settings that differ from the stock ones: {path of the schema: {key: value}}.
    SETTINGS = {}
    # How often Alt+F4 is sent to close a window, and how long its process may take to end.
    CLOSE_ATTEMPTS = 3
    CLOSE_RETRY_S = 5.0

    @classmethod
    def skip_reason(cls):
        reason = super().skip_reason()
        if reason is None:
            try:
                import dbus  # noqa: F401
            except ImportError:
                reason = ("no Python D-Bus module for mutter's remote desktop (Debian's "
                          "python3-dbus; ./build.sh test installs it)")
        return reason

    def _start_compositor(self):
        width, height = self.screen
        # The stock session bus less its service activation (nothing is started that the session
        # would not stop), and open to the test's own user too when the session runs as another
        # (root: the input comes from the test's process).
        config = self.log_path("session-bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration '
                    '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig>\n  <type>session</type>\n  <keep_umask/>\n"
                    f"  <listen>unix:path={self.log_path('session-bus')}</listen>\n"
                    "  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
                    '    <allow send_destination="*" eavesdrop="true"/>\n'
                    '    <allow eavesdrop="true"/>\n    <allow own="*"/>\n'
                    + (f'    <allow user="{pwd.getpwuid(os.geteuid()).pw_name}"/>\n'
                       if self._user is not None else "")
                    + "  </policy>\n</busconfig>\n")
        self.give(config)
        self._start_session_bus(config)
        pipewire = self._spawn(["pipewire"], "pipewire.log")
        wait_until("PipeWire's socket", lambda: self._check_running(pipewire, "pipewire") and
                   os.path.exists(os.path.join(self.runtime, "pipewire-0")), START_TIMEOUT)
        # Its settings are the stock ones, kept in memory; or those of SETTINGS on top, in a
        # keyfile of the session's own.
        settings = dict(GSETTINGS_BACKEND="memory")
        if self.SETTINGS:
            folder = self.log_path("config")
            os.makedirs(os.path.join(folder, "glib-2.0", "settings"))
            with open(os.path.join(folder, "glib-2.0", "settings", "keyfile"), "w") as f:
                for group, keys in self.SETTINGS.items():
                    f.write(f"[{group}]\n" + "".join(f"{key}={value}\n"
                                                     for key, value in keys.items()))
            self.give(folder)
            settings = dict(GSETTINGS_BACKEND="keyfile", XDG_CONFIG_HOME=folder)
        mutter = self._spawn(["mutter", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                              f"{width}x{height}"], "mutter.log", env=dict(self.env, **settings))
        self._wait_for_display(mutter, "mutter")
        self._wait_for_name("mutter's remote desktop", "--session", RemoteDesktopPointer.DESKTOP,
                            mutter, "mutter.log")
        self.env["QT_WAYLAND_DISABLE_WINDOWDECORATION"] = "1"

    def _make_pointer(self):
        pointer = RemoteDesktopPointer(self.env["DBUS_SESSION_BUS_ADDRESS"])
        # On the monitor before any window shows: a press that comes with the pointer's first
        # motion onto a window finds mutter still picking what is under it, and goes nowhere.
        pointer.move(self.screen[0] // 2, self.screen[1] // 2)
        # mutter's seat offers its clients a keyboard once a key has come from one: wl-paste
        # needs it to read the clipboard.
        pointer.key(RemoteDesktopPointer.KEY_LEFTSHIFT, True)
        pointer.key(RemoteDesktopPointer.KEY_LEFTSHIFT, False)
        return pointer

    # Windows: (process id, title), as found.

    def _frames(self, pid):
        tree = self.accessible_tree(pid)
        return [] if tree is None else [node for node in tree.children if node.role == "frame"]

    def _frame(self, window):
        pid, title = window
        for frame in self._frames(pid):
            if frame.name == title:
                return frame
        raise E2EError(f'no window "{title}" of process {pid} in its accessibility tree')

    def find_window(self, title, pid, is_alive=None):
        if self.accessibility:
            return wait_until(f'a window titled "{title}"',
                              lambda: any(frame.name == title for frame in self._frames(pid))
                              and (pid, title), START_TIMEOUT, is_alive)
        return wait_until(f"the Wayland threads of Qt in process {pid}",
                          lambda: any("wayland" in name.lower() for name in
                                      _thread_names(pid)) and (pid, title),
                          START_TIMEOUT, is_alive)

    def windows(self, pid):
        return [((pid, frame.name), frame.name) for frame in self._frames(pid)]

    def is_maximised(self, window):
        """Whether the window fills the monitor, as a maximised one does on mutter's one
        monitor."""
        extents = self.client_geometry(window)
        return extents == (0, 0, *self.screen), f"window at {extents}, the monitor " \
                                                  f"{self.screen[0]}x{self.screen[1]}"

    def client_geometry(self, window):
        if not self.accessibility:
            return (0, 0, *self.screen)
        return tuple(self._frame(window).extents)

    def close_window(self, window):
        """Alt+F4, mutter's binding that asks the focused window to close (xdg_toplevel.close):
        the window last shown or clicked, which mutter focuses. Once in some forty closes of the
        timing benchmark the keys reached no window, for a reason not found (the window of a
        moment that wl-paste reads the clipboard through may have kept the focus): while the
        window's process still runs a few seconds later, they are sent again, a few times
        (counted in close_retries)."""
        pid, _ = window
        for attempt in range(self.CLOSE_ATTEMPTS):
            self.close_retries += attempt > 0
            for code, down in ((RemoteDesktopPointer.KEY_LEFTALT, True),
                               (RemoteDesktopPointer.KEY_F4, True),
                               (RemoteDesktopPointer.KEY_F4, False),
                               (RemoteDesktopPointer.KEY_LEFTALT, False)):
                self.pointer.key(code, down)
            deadline = time.monotonic() + self.CLOSE_RETRY_S
            while _process_runs(pid) and time.monotonic() < deadline:
                time.sleep(0.05)
            if not _process_runs(pid):
                return

    def screenshot(self):
        raise E2EError("bare mutter gives a client no screenshot (its screen cast needs a "
                       "PipeWire consumer; GNOME Shell's screenshot service is not there)")


def _process_runs(pid):
    """Whether process pid runs (not ended, nor a zombie waiting for its parent)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(")") + 1:].split()[0] != "Z"


def _thread_names(pid):
    names = []
    for task in glob.glob(f"/proc/{pid}/task/*/comm"):
        try:
            with open(task) as f:
                names.append(f.read().strip())
        except OSError:  # ended meanwhile
            pass
    return names
