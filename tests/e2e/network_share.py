# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""A real network filesystem for the end-to-end tests: a folder served over SSH (SFTP) by an sshd
of our own on 127.0.0.1, mounted with sshfs (FUSE), as a lab mounts its results share.

Everything lives in a temporary folder: a throw-away host key and client key, the server's own
configuration (no PAM, no passwords, no forwarding; none of the machine's sshd configuration is
read), the served folder and the mount point. Nothing goes anywhere but 127.0.0.1. The share is
unmounted and the server stopped, by its process id, when the `with` block ends, however it ends.
Where the share cannot be had (not root, no usable /dev/fuse) entering skips the test and says
why; the tools themselves are installed by ./build.sh.
"""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import unittest

from xsession import (E2EError, START_TIMEOUT, STOP_TIMEOUT, TOOL_TIMEOUT, _end_with_us,
                      _read_log, _stop, require_tools, wait_until)

SSHD = "/usr/sbin/sshd"
TOOLS = (SSHD, "ssh-keygen", "sshfs", "fusermount3", "umount")
PRIVILEGE_SEPARATION = "/run/sshd"  # sshd refuses to start without it

SSHD_CONFIG = """\
HostKey {folder}/host_key
AuthorizedKeysFile {folder}/authorized_keys
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PidFile none
AllowTcpForwarding no
AllowAgentForwarding no
X11Forwarding no
PermitTTY no
Subsystem sftp internal-sftp
"""


def unavailable():
    """Why the share cannot be set up on this machine, or None."""
    if os.geteuid() != 0:
        return "serving a folder with sshd and mounting it with FUSE needs root"
    try:
        os.close(os.open("/dev/fuse", os.O_RDWR))
    except OSError as error:
        return f"FUSE cannot be used: /dev/fuse: {error.strerror}"
    return None


def free_port():
    """A TCP port on 127.0.0.1 that nobody listens on now."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class NetworkShare:
    """A folder served by sshd on 127.0.0.1 and mounted with sshfs: write through mountpoint,
    look at what the server holds in served."""

    def __init__(self):
        self.served = None
        self.mountpoint = None
        self._dir = None
        self._sshd = None
        self._sshfs = None
        self._held = []  # the server's processes stopped by hold()

    def __enter__(self):
        reason = unavailable()
        if reason:
            raise unittest.SkipTest(reason)
        require_tools(TOOLS)
        self._dir = tempfile.mkdtemp(prefix="quillon-share-")
        try:
            self.served = self._path("served")
            self.mountpoint = self._path("mnt")
            os.mkdir(self.served, 0o700)
            os.mkdir(self.mountpoint, 0o700)
            self._keys()
            port = self._start_sshd()
            self._mount(port)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.release()
        try:
            if self._sshfs is not None:
                self._unmount()
        finally:
            _stop(self._sshd)
        # A mount that could not be taken away keeps its folder: removing it would go through the
        # mount.
        if not self._mounted():
            shutil.rmtree(self._dir, ignore_errors=True)
        return False

    def hold(self):
        """The server stops answering, as a share's server that hangs: its sshd and the processes
        it started for the connection are stopped (SIGSTOP, by their ids), and every call on the
        mount that sshfs cannot answer from its caches waits until release()."""
        self._held = self._server_processes()
        for pid in self._held:
            os.kill(pid, signal.SIGSTOP)

    def held(self):
        return bool(self._held)

    def release(self):
        for pid in self._held:
            try:
                os.kill(pid, signal.SIGCONT)
            except ProcessLookupError:
                pass
        self._held = []

    def _server_processes(self):
        """This share's sshd and every process below it, by id."""
        parents = {}
        for entry in os.listdir("/proc"):
            try:
                with open(f"/proc/{entry}/stat") as f:
                    # The command may hold spaces and parentheses: the fields follow the last ")".
                    parents[int(entry)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except (ValueError, OSError, IndexError):
                continue
        found, queue = [], [self._sshd.pid]
        while queue:
            pid = queue.pop()
            found.append(pid)
            queue.extend(child for child, parent in parents.items() if parent == pid)
        return found

    def _mounted(self):
        """Whether something is mounted on the mount point, answering or not (a dead sshfs
        leaves a mount whose stat fails)."""
        with open("/proc/self/mounts") as f:
            return any(line.split()[1] == self.mountpoint for line in f)

    def _path(self, name):
        return os.path.join(self._dir, name)

    def _run(self, *command):
        return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=TOOL_TIMEOUT, check=False)

    def _keys(self):
        for name in ("host_key", "client_key"):
            made = self._run("ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name,
                             "-f", self._path(name))
            if made.returncode != 0:
                raise E2EError(f"ssh-keygen failed: {made.stderr.decode(errors='replace')}")
        shutil.copyfile(self._path("client_key.pub"), self._path("authorized_keys"))
        with open(self._path("sshd_config"), "w") as f:
            f.write(SSHD_CONFIG.format(folder=self._dir))

    def _spawn(self, command, log_name):
        with open(self._path(log_name), "ab") as out:
            return subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, preexec_fn=_end_with_us)

    def _start_sshd(self):
        os.makedirs(PRIVILEGE_SEPARATION, mode=0o755, exist_ok=True)
        port = free_port()
        log = self._path("sshd.log")
        # -D: our child, stopped by its id; -e: its log to the log file.
        self._sshd = self._spawn([SSHD, "-D", "-e", "-f", self._path("sshd_config"),
                                  "-p", str(port), "-o", "ListenAddress=127.0.0.1"], "sshd.log")

        def running():
            if self._sshd.poll() is not None:
                raise E2EError(f"sshd exited with code {self._sshd.returncode}:\n"
                               + _read_log(log))

        wait_until("sshd to listen", lambda: f"port {port}." in _read_log(log), START_TIMEOUT,
                   running, lambda: _read_log(log))
        return port

    def _mount(self, port):
        log = self._path("sshfs.log")
        # -f: sshfs stays our child; -F /dev/null: no user's ssh configuration takes it elsewhere.
        options = ",".join((f"IdentityFile={self._path('client_key')}", "IdentitiesOnly=yes",
                            "StrictHostKeyChecking=no", "UserKnownHostsFile=/dev/null",
                            "BatchMode=yes", "LogLevel=ERROR"))
        self._sshfs = self._spawn(["sshfs", "-f", "-F", "/dev/null", "-p", str(port),
                                   "-o", options, f"root@127.0.0.1:{self.served}",
                                   self.mountpoint], "sshfs.log")

        def running():
            if self._sshfs.poll() is not None:
                raise E2EError(f"sshfs exited with code {self._sshfs.returncode}:\n"
                               + _read_log(log) + "\nsshd:\n" + _read_log(self._path("sshd.log")))

        wait_until(f"sshfs to mount {self.mountpoint}", lambda: os.path.ismount(self.mountpoint),
                   START_TIMEOUT, running)

    def _unmount(self):
        """Unmount, lazily where a plain unmount fails; sshfs then ends by itself."""
        if self._mounted():
            unmounted = self._run("fusermount3", "-u", self.mountpoint)
            if unmounted.returncode != 0:
                self._run("umount", "-l", self.mountpoint)
        try:
            self._sshfs.wait(timeout=STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            _stop(self._sshfs)
