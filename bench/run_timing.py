#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Timing benchmark of Quillon on a virtual X display, against a bare Qt window in the same run.

It builds nothing: give it a build tree that holds quillon, the bench targets
bench_reference_window, bench_first_page_window, bench_x_injector and bench_x_window_watch, and the
end-to-end tests' frame_watch.

    bench/run_timing.py BUILD_DIR [--per-gap 100] [--blocks 2] [--launches 7]
                        [--conditions idle,loaded] [--load 2] [--timeout 3600]
                        [--check] [--no-realtime] [--cpus 2,3]

(--per-gap 2 --blocks 1 --launches 1 checks in a minute that the whole run works; its figures mean
nothing.) It starts Xvfb and openbox with the end-to-end tests' XSession (tests/e2e/xsession.py),
then measures:

1. Start-up and memory: the bare reference window, Quillon and Quillon's first page alone
   (bench_first_page_window: the same page built by the same code, nothing else) are started in
   turn the same way (under /usr/bin/time -v, a fresh settings folder each time) until their
   window is first shown (bench_x_window_watch), then closed like the title bar's X. Start-up is
   the time from starting the process to the window shown; memory is the maximum resident set
   size. The first page alone is what any program showing that page pays on the machine.
2. Input timing: bench_x_injector drives the reference window and Quillon with the same trials
   (left held until the circle is surely shown, released, right pressed after a gap D of 150, 300
   or 600 ms), in blocks ordered reference, Quillon, Quillon, reference, ... so that a change of
   the machine's load weighs on both alike. For each trial, recorded - sent is the second-button
   time the target recorded minus the gap the injector sent (both XSync'ed event times on the
   monotonic clock). Quillon's times are read back through "Copy data to clipboard" and xclip.
   The X server and the injector run at real-time priority (SCHED_FIFO, set with chrt and by the
   injector itself); the two windows run at the priority they are started with, the normal one,
   and Quillon raises its own while a series runs (the report says to what). This runs once per
   condition: idle, and loaded, with two CPU-bound processes (stress-ng --cpu 2) on the machine,
   so that what remains of the load in the figures is the windows' own scheduling; --load N
   runs N such processes instead.
3. Stimulus timing inside Quillon, from its QUILLON_TIMING_LOG probe, per condition: how late the
   circle was shown against the drawn delay, and the visual stopwatch when the circle was painted.
4. The circle at the display, from outside, per condition: while Quillon's blocks run, frame_watch
   (tests/e2e/frame_watch.cpp, at the injector's priority) logs every frame the X server presents
   and a pixel inside the circle. Per trial, the observer's visual time is the injector's left
   release (its time after XSync) minus the first frame that showed the circle; the row's
   stimulus_ms and stimulus_presented_ms (from the series' TSV) are set against it: median, p95
   and max of each difference, and how many times closer stimulus_presented_ms is at the p95.
   A trial whose first frame the observer cannot tell (a frame began between its look without
   the circle and its look with it) is left out and counted.

With --wayland the input conditions (2., 3.) run on headless sway instead (the end-to-end tests'
WaylandSession, tests/e2e/wlsession.py): the same trials sent through a virtual pointer
(zwlr_virtual_pointer_v1) by this process at SCHED_FIFO 10, each event's time taken when the
compositor answers the round trip after it; sway at the X server's priority; the windows native
Wayland clients, as nobody with CAP_SYS_NICE when run as root, so that Quillon may raise its
threads as it does as root on X. With --wayland mutter they run on GNOME's mutter, headless
(MutterSession), the same way, but for the input: it goes through mutter's remote desktop
(org.gnome.Mutter.RemoteDesktop over the session's D-Bus bus), each event's time taken when the
D-Bus call returns with mutter's reply, and the session's bus runs at mutter's priority, since
every call and reply passes through it. Start-up and memory are measured on X only.

With --check, quillon --check-timing also runs in each condition after its blocks, under the same
load, and its timer, wake-up and paint lines are set beside the series' own timing evidence (from
their sidecars) and Quillon's recorded - sent. --no-realtime starts the windows and the check
without the right to raise their threads (CAP_SYS_NICE dropped with setpriv), as a user's account
without an rtprio limit; --cpus LIST confines them and the load to those CPUs (taskset), as on a
smaller machine. All three are for X only.

One report goes to standard output (and to --report FILE). Every process it starts is stopped by
its id when it ends, however it ends; the whole run is bounded by --timeout.
"""

import argparse
import csv
import glob
import json
import math
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# The X session, its processes and its tools are the end-to-end tests' own; their compiled files
# stay out of the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "tests",
                                "e2e"))
from xsession import E2EError, XSession, read_line, require_tools  # noqa: E402
from wlsession import MutterSession, WaylandSession  # noqa: E402

SCREEN = (1280, 800)
# Where the pointer clicks: on the black Experiment page, clear of the circle and the instructions.
POINTER = (SCREEN[0] // 2, SCREEN[1] // 2 + 120)
GAPS = (150, 300, 600)
# Quillon's delays for the run; the left button is held well past the longest one plus a tick.
DELAY_START_MS, DELAY_END_MS = 100, 150
HOLD_MS = 250
RIGHT_HOLD_MS = 30
PAUSE_MS = 100
WARMUP_TRIALS = 4
SETTLE_S = 1.5
START_TIMEOUT = 60.0
TOOL_TIMEOUT = 30.0
# Real-time priorities of the measuring side: the X server above the injector, both above the
# low priority Quillon takes for itself, so neither waits for the program it measures.
X_SERVER_PRIORITY = 20
INJECTOR_PRIORITY = 10  # bench_x_injector --realtime takes this one itself
# The frame observer is part of the measuring side too, beside the injector.
OBSERVER_PRIORITY = INJECTOR_PRIORITY
# Where the observer looks at the circle, from the middle of the window's client area: inside the
# disc (200 px across, centred in the panel below the tab bar) and clear of the fixation point.
CIRCLE_PIXEL_OFFSET = (60, 30)
WHITE = 0xffffff
# The display-referenced figure's goal: stimulus_presented_ms at least this many times closer
# than stimulus_ms to the observer's release - frame, at the 95th percentile.
PRESENTED_CLOSER = 4.0
# The loaded condition: one CPU-bound process per core of the 2-core build machine.
LOAD_PROCESSES = 2
CONDITIONS = ("idle", "loaded")

PROGRAM_TITLE = "Quillon"
REFERENCE_TITLE = "Quillon reference window"
FIRST_PAGE_TITLE = "Quillon first page"

CHECK_TIMEOUT = 120  # quillon --check-timing measures for about 15 s

# Goals.
P95_WITHIN = 0.10
LOADED_P95_WITHIN_MS = 0.5
ONSET_LATE_LIMIT_MS = 20.0 + 1.0
STARTUP_RATIO_LIMIT = 1.15
MEMORY_LIMIT_MB = 20.0


class BenchError(RuntimeError):
    pass


class Deadline(Exception):
    pass


# Launching a window the same way for the program and the reference


class Launched:
    def __init__(self, process, window, mapped_ms, startup_ms, late, time_file, output_file):
        self.process = process
        self.window = window
        self.mapped_ms = mapped_ms
        self.startup_ms = startup_ms
        self.late = late
        self.time_file = time_file
        self.output_file = output_file
        self.max_rss_kb = None
        self.data = None  # the launch's data folder, which its series are written under



def fresh_home(workdir, name, settings):
    """A launch's own folders below workdir: (home, config, data, runtime), the settings folder
    holding settings as Quillon's file when given."""
    home = os.path.join(workdir, name)
    config = os.path.join(home, "config")
    data = os.path.join(home, "data")
    runtime = os.path.join(home, "runtime")
    os.makedirs(config)
    os.makedirs(data)
    os.makedirs(runtime, mode=0o700)
    if settings is not None:
        folder = os.path.join(config, "Tarnwell", "Quillon")
        os.makedirs(folder)
        with open(os.path.join(folder, "Quillon.ini"), "w") as f:
            f.write(settings)
    return home, config, data, runtime

class Launcher:
    def __init__(self, session, tools, workdir, prefix=()):
        self.session = session
        self.tools = tools
        self.workdir = workdir
        # What every window is started under: the CPUs it may use, the rights it has.
        self.prefix = list(prefix)
        self._count = 0

    def launch(self, executable, title, settings=None, extra_env=None):
        """Start executable under /usr/bin/time -v with a fresh settings folder (holding
        settings, when given, as Quillon's file) and wait until its window is shown."""
        self._count += 1
        home, config, data, runtime = fresh_home(self.workdir, f"launch{self._count}", settings)
        env = dict(self.session.env, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8",
                   **(extra_env or {}))
        watcher = self.session.start([self.tools["watch"], title, str(START_TIMEOUT)],
                                     stdout=subprocess.PIPE, bufsize=0)
        try:
            if read_line(watcher.stdout.fileno(), TOOL_TIMEOUT, "the window watcher") != "ready":
                raise BenchError("the window watcher did not start")
            time_file = os.path.join(home, "time.txt")
            output_file = os.path.join(home, "output.txt")
            with open(output_file, "wb") as out:
                started = time.monotonic_ns()
                # Nothing runs in the child before it starts (preexec_fn=None): Python would fork
                # instead of vfork, and the time of that would count as start-up.
                process = self.session.start(["/usr/bin/time", "-v", "-o", time_file,
                                              *self.prefix, executable],
                                             wrapper=True, preexec_fn=None, env=env, stdout=out,
                                             stderr=subprocess.DEVNULL)
            line = read_line(watcher.stdout.fileno(), START_TIMEOUT + 5,
                             f'the watcher of the window "{title}"')
        finally:
            self.session.stop(watcher)
        fields = dict(item.split("=", 1) for item in line.split()[1:]) if line else {}
        if not line.startswith("shown ") or "painted_ns" not in fields:
            raise BenchError(f'"{title}" did not show its window (watcher said "{line}")')
        mapped_ms = (int(fields["mapped_ns"]) - started) / 1e6
        startup_ms = (int(fields["painted_ns"]) - started) / 1e6
        launched = Launched(process, fields["window"], mapped_ms, startup_ms,
                            fields["late"] == "1", time_file, output_file)
        launched.data = data
        return launched

    def check_timing(self, program, name):
        """quillon --check-timing as the windows are started: its report."""
        self._count += 1
        home, config, data, runtime = fresh_home(self.workdir, f"{name}-check", None)
        env = dict(self.session.env, QT_QPA_PLATFORM="xcb", XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8")
        output_file = os.path.join(home, "check.txt")
        with open(output_file, "wb") as out:
            process = self.session.start([*self.prefix, program, "--check-timing"], env=env,
                                         stdout=out, stderr=subprocess.DEVNULL)
        try:
            process.wait(timeout=CHECK_TIMEOUT)
        finally:
            self.session.stop(process)
        with open(output_file, encoding="utf-8") as f:
            return f.read()

    round_trip_label = "injector send to XSync back"

    def inject(self, name, per_gap, seed):
        return inject(self.tools, self.session, self.workdir, name, per_gap, seed)

    def watch_frames(self, launched, name):
        """The frame observer on the circle's pixel of launched's window, logging from now on."""
        left, top, width, height = self.session.client_geometry(launched.window)
        return FrameWatch(self.session, self.tools["frames"],
                          left + width // 2 + CIRCLE_PIXEL_OFFSET[0],
                          top + height // 2 + CIRCLE_PIXEL_OFFSET[1], launched.window,
                          os.path.join(self.workdir, f"{name}-frames.log"))

    def scheduling(self, launched):
        return program_scheduling(launched)

    def close_and_wait(self, launched):
        """Close the window as the title bar's X does and wait for the process to end."""
        self.session.close_window(launched.window)
        try:
            launched.process.wait(timeout=START_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise BenchError(f"window {launched.window} did not close in time") from None

    def close(self, launched):
        self.close_and_wait(launched)
        with open(launched.time_file) as f:
            for line in f:
                key, _, value = line.strip().partition(": ")
                if key == "Maximum resident set size (kbytes)":
                    launched.max_rss_kb = int(value)
        if launched.max_rss_kb is None:
            raise BenchError(f"no maximum resident set size in {launched.time_file}")
        with open(launched.output_file, "rb") as f:
            return f.read().decode(errors="replace")


# The circle at the display, seen from outside


class FrameWatch:
    """frame_watch (tests/e2e/frame_watch.cpp) on the session's display at SCHED_FIFO
    OBSERVER_PRIORITY, as the injector runs: every frame the X server presents (its counter and
    its time on the monotonic clock) and each change of the pixel at x, y with the frame counter
    at the look before and the look after it, logged to path until stop."""

    def __init__(self, session, program, x, y, window, path):
        self.session = session
        self.path = path
        with open(path, "wb") as out:
            self.process = session.start(["chrt", "--fifo", str(OBSERVER_PRIORITY), program,
                                          str(x), str(y), window],
                                         stdin=subprocess.PIPE, stdout=out, stderr=out)
        deadline = time.monotonic() + TOOL_TIMEOUT
        while not any(kind == "ready" for kind, *_ in self.lines()):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.session.stop(self.process)
                with open(path, errors="replace") as f:
                    raise BenchError(f"the frame observer did not start: {f.read().strip()}")
            time.sleep(0.05)

    def lines(self):
        with open(self.path, errors="replace") as f:
            return [line.split() for line in f if line.strip()]

    def stop(self):
        """Ends the log (frame_watch stops when its input closes)."""
        try:
            self.process.stdin.close()
            self.process.wait(timeout=TOOL_TIMEOUT)
        finally:
            self.session.stop(self.process)


def series_rows(data_home):
    """The rows of each series' TSV under a launch's data folder, in order."""
    pattern = os.path.join(data_home, "Tarnwell", "Quillon", "results", "sub-*", "beh",
                           "*_beh.tsv")
    rows = []
    for path in sorted(glob.glob(pattern)):
        with open(path, newline="", encoding="utf-8") as f:
            rows += list(csv.DictReader(f, delimiter="\t"))
    return rows


class FrameFigures:
    """Per measured trial, the observer's visual time (the injector's left release minus the
    first frame that showed the circle) against the row's stimulus_ms and stimulus_presented_ms;
    a trial the observer cannot place is left out, with its reason."""

    def __init__(self):
        self.trials = 0
        self.stimulus = []  # stimulus_ms - the observer's, ms
        self.presented = []  # stimulus_presented_ms - the observer's, ms
        self.delays = []  # presentation_delay_ms
        self.same_frame = 0  # trials whose frame the server told the program is the observer's
        self.skews = []  # that frame's time as told to the program - as logged, ms
        self.left_out = {}

    def leave_out(self, reason):
        self.left_out[reason] = self.left_out.get(reason, 0) + 1

    def add(self, trials, rows, watch):
        lines = watch.lines()
        frames = {int(line[1]): int(line[2]) for line in lines if line[0] == "frame"}
        # pixel VALUE A B AFTER BEFORE: white from a look at frame counter A (sent at AFTER) that
        # saw it black to one at B (answered at BEFORE) that saw it white; µs.
        shown = [tuple(map(int, line[2:6])) for line in lines
                 if line[0] == "pixel" and int(line[1], 16) == WHITE]
        # The frames the server told the program of (its window's PresentNotifyMSC), by counter.
        told = {int(line[2]): int(line[3]) for line in lines if line[0] == "told"}
        if [row["trial_number"] for row in rows] != [str(t["trial"]) for t in trials]:
            raise BenchError(f"the series' file holds {len(rows)} rows for {len(trials)} trials")
        for trial, row in zip(trials, rows):
            if trial["warmup"]:
                continue
            self.trials += 1
            press_us, release_us = trial["left_press_ns"] / 1e3, trial["left_release_ns"] / 1e3
            seen = [change for change in shown
                    if press_us <= change[2] and change[3] <= release_us]
            if len(seen) != 1:
                self.leave_out(f"the circle's pixel turned white {len(seen)} times during the "
                               "left hold")
                continue
            before_frame, after_frame, _, _ = seen[0]
            if after_frame != before_frame:
                self.leave_out("a frame began between the look without the circle and the "
                               "one with it, so either of two frames was the first to show it")
                continue
            first = before_frame + 1  # the first frame after the pixels were in the frame buffer
            if first not in frames:
                self.leave_out("the frame after the circle's pixels is not in the log")
                continue
            if row["stimulus_presented_ms"] == "n/a":
                self.leave_out("the row has no presentation (n/a)")
                continue
            observed_ms = (release_us - frames[first]) / 1e3
            program_frames = [msc for msc in told if before_frame < msc <= after_frame + 2]
            if program_frames == [first]:
                self.same_frame += 1
                self.skews.append((told[first] - frames[first]) / 1e3)
            self.stimulus.append(float(row["stimulus_ms"]) - observed_ms)
            self.presented.append(float(row["stimulus_presented_ms"]) - observed_ms)
            self.delays.append(float(row["presentation_delay_ms"]))

    def closer(self):
        """p95 of |stimulus_ms - observer's|, of |stimulus_presented_ms - observer's|, and how
        many times closer the second is."""
        stimulus = percentile([abs(value) for value in self.stimulus], 0.95)
        presented = percentile([abs(value) for value in self.presented], 0.95)
        return stimulus, presented, stimulus / presented if presented > 0 else math.inf


def report_frames(figures, title, log):
    frames = figures.frames
    if frames is None:
        return
    log(f"{title}: the circle at the display, from outside. An observer (frame_watch) logs every "
        "frame the X server presents and the circle's pixel; its visual time is the injector's "
        "left release (after XSync) minus the first frame that showed the circle. The program's "
        "columns minus the observer's (ms):")
    if not frames.stimulus:
        log(f"  none of {frames.trials} trials placed: {frames.left_out}")
        return
    log(row("stimulus_ms - outside", frames.stimulus))
    log(row("stimulus_presented - outside", frames.presented))
    log(row("presentation_delay_ms", frames.delays))
    log(f"  the frame the program was told of is the observer's first in {frames.same_frame} of "
        f"{len(frames.stimulus)} trials")
    if frames.skews:
        log(row("its time told - logged", frames.skews))
    for reason, count in sorted(frames.left_out.items()):
        log(f"  left out, {count} of {frames.trials} trials: {reason}")
    stimulus, presented, ratio = frames.closer()
    log(f"  p95 of the difference's size: stimulus_ms {stimulus:.3f} ms, stimulus_presented_ms "
        f"{presented:.3f} ms: {ratio:.1f} times closer (goal: at least {PRESENTED_CLOSER:g}) "
        f"{'met' if ratio >= PRESENTED_CLOSER else 'MISSED'}")


# Figures


def percentile(values, fraction):
    """Nearest-rank percentile."""
    ordered = sorted(values)
    return ordered[max(0, math.ceil(fraction * len(ordered)) - 1)]


def ratio_interval(ours, theirs, fraction=0.95, rounds=2000):
    """90 % bootstrap interval of percentile(ours) / percentile(theirs): how far this run's
    sampling noise alone moves the ratio."""
    generator = random.Random(1)
    ratios = []
    for _ in range(rounds):
        mine = percentile(generator.choices(ours, k=len(ours)), fraction)
        other = percentile(generator.choices(theirs, k=len(theirs)), fraction)
        if other > 0:
            ratios.append(mine / other)
    if not ratios:
        return math.nan, math.nan
    ratios.sort()
    return ratios[int(0.05 * len(ratios))], ratios[int(0.95 * len(ratios)) - 1]


def summary(values):
    return statistics.median(values), percentile(values, 0.95), max(values)


def row(label, values, unit="ms"):
    median, p95, largest = summary(values)
    return (f"  {label:<28} n={len(values):<4} median {median:7.3f}  p95 {p95:7.3f}  "
            f"max {largest:7.3f}  (min {min(values):7.3f}) {unit}")


# The parts of the run


def startup_and_memory(launcher, tools, program, launches, log):
    results = {"reference": [], "program": [], "first page": []}
    for round_number in range(launches + 1):  # the first round warms the caches; not counted
        order = [("reference", tools["reference"], REFERENCE_TITLE),
                 ("program", program, PROGRAM_TITLE),
                 ("first page", tools["first page"], FIRST_PAGE_TITLE)]
        if round_number % 2:
            order.reverse()
        for kind, executable, title in order:
            launched = launcher.launch(executable, title)
            time.sleep(SETTLE_S)
            launcher.close(launched)
            if round_number > 0:
                results[kind].append(launched)
            log(f"  launch {round_number}{'' if round_number else ' (warm-up)'}: {kind:<10} "
                f"mapped after {launched.mapped_ms:6.1f} ms, painted after "
                f"{launched.startup_ms:6.1f} ms{' (seen late)' if launched.late else ''}, "
                f"max RSS {launched.max_rss_kb / 1024:5.1f} MiB")
    return results


def inject(tools, session, workdir, name, per_gap, seed):
    trials = WARMUP_TRIALS + per_gap * len(GAPS)
    per_trial_ms = HOLD_MS + max(GAPS) + RIGHT_HOLD_MS + PAUSE_MS
    output = os.path.join(workdir, f"{name}-injected.csv")
    with open(output, "wb") as out:
        result = subprocess.run(
            [tools["injector"], "--x", str(POINTER[0]), "--y", str(POINTER[1]),
             "--gaps", ",".join(map(str, GAPS)), "--per-gap", str(per_gap), "--warmup",
             str(WARMUP_TRIALS), "--hold-ms", str(HOLD_MS), "--right-hold-ms",
             str(RIGHT_HOLD_MS), "--pause-ms", str(PAUSE_MS), "--seed", str(seed), "--realtime"],
            env=session.env, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE,
            timeout=trials * per_trial_ms / 1000 + 60)
    if result.returncode != 0:
        raise BenchError(f"the injector failed: {result.stderr.decode(errors='replace')}")
    realtime = b"SCHED_FIFO" in result.stderr
    with open(output) as f:
        lines = f.read().splitlines()
    header = lines[0].split(",")
    rows = [dict(zip(header, map(int, line.split(",")))) for line in lines[1:]]
    if len(rows) != trials:
        raise BenchError(f"the injector reported {len(rows)} trials, not {trials}")
    return rows, realtime


def sent_ms(trial):
    return (trial["right_press_ns"] - trial["left_release_ns"]) / 1e6


def reference_errors(trials, events_text):
    """recorded - sent per trial, from the reference window's own timestamps."""
    events = [line.split() for line in events_text.splitlines() if line.strip()]
    releases = [int(e[2]) for e in events if e[0] == "release" and e[1] == "left"]
    presses = [int(e[2]) for e in events if e[0] == "press" and e[1] == "right"]
    if len(releases) != len(trials) or len(presses) != len(trials):
        raise BenchError(f"the reference window saw {len(releases)} left releases and "
                         f"{len(presses)} right presses for {len(trials)} trials")
    return [(press - release) / 1e6 - sent_ms(trial)
            for trial, release, press in zip(trials, releases, presses)]


def copy_table(session, window, workdir):
    """Press "Copy data to clipboard" on the Data page (in front after the series completed) and
    return the clipboard text. The button's left edge is 216 px into the page and its top 16 px
    below the tab bar; the tab bar's height follows the style and font, so the click walks up from
    well below the button (empty page there) until the clipboard fills with a new text. (A
    compositor may keep the clipboard of a program that has ended, as mutter does: the last
    window's table is still there before the click.)"""
    left, top, _, _ = session.client_geometry(window)
    x = left + 216 + 60
    before = session.clipboard()
    for y in range(top + 130, top + 20, -4):
        session.click(x, y)
        time.sleep(0.15)
        text = session.clipboard()
        if text and text != before:
            return text.decode(errors="replace")
    screenshot = os.path.join(workdir, "copy-failed.png")
    session.screenshot().save_png(screenshot)
    raise BenchError("found no \"Copy data to clipboard\" button on the Data page (did the series "
                     f"complete?); the screen is in {screenshot}")


def program_errors(trials, clipboard):
    rows = [line.rstrip(" \r").split("\t") for line in clipboard.split("\n") if line.strip()]
    numbers = [int(r[0]) for r in rows]
    if numbers != list(range(1, len(trials) + 1)):
        raise BenchError(f"the table holds rows {numbers[:5]}... ({len(rows)} rows), not 1.."
                         f"{len(trials)}: a trial was lost, so rows cannot be matched to trials")
    visual = [float(r[1]) for r in rows]
    second = [float(r[2]) for r in rows]
    return [recorded - sent_ms(trial) for trial, recorded in zip(trials, second)], visual


def probe_figures(path):
    late, paint, painted, released = [], [], [], 0
    with open(path) as f:
        for line in f:
            fields = dict(item.split("=", 1) for item in line.split())
            late.append(float(fields["onset_late_ms"]))
            if fields["paint_after_onset_ms"] == "released":
                released += 1
                continue
            paint.append(float(fields["paint_after_onset_ms"]))
            if fields["painted_after_onset_ms"] != "released":
                painted.append(float(fields["painted_after_onset_ms"]))
    return late, paint, painted, released


def by_gap(trials, errors):
    groups = {gap: [] for gap in GAPS}
    for trial, error in zip(trials, errors):
        if not trial["warmup"]:
            groups[trial["gap_ms"]].append(error)
    groups["all"] = [e for gap in GAPS for e in groups[gap]]
    return groups


def settings_text(trials, auto_save=True):
    return ("[Quillon]\n"
            f"number_of_measurements={trials}\n"
            f"delay_for_stimulus_showup_start={DELAY_START_MS}\n"
            f"delay_for_stimulus_showup_end={DELAY_END_MS}\n"
            "show_instructions=1\n"
            "show_fixation_point=1\n"
            "auto_view_data_table=1\n"
            "show_virtual_mouse_buttons=0\n"
            f"auto_save_results={1 if auto_save else 0}\n")


# The measuring side's priority, the load, and how a window's main thread is scheduled

POLICIES = {0: "SCHED_OTHER", 1: "SCHED_FIFO", 2: "SCHED_RR", 3: "SCHED_BATCH", 5: "SCHED_IDLE"}


def children(pid):
    """The process ids of pid's children, from every thread of it."""
    found = []
    for path in glob.glob(f"/proc/{pid}/task/*/children"):
        try:
            with open(path) as f:
                found += [int(child) for child in f.read().split()]
        except OSError:
            pass
    return found


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def x_server_pid():
    """The session's Xvfb: a child of this process."""
    for pid in children(os.getpid()):
        if command_name(pid) == "Xvfb":
            return pid
    raise BenchError("found no Xvfb among this run's processes")


def set_realtime(pid, priority, what):
    """SCHED_FIFO at priority for every thread of pid (chrt); fails the run when not permitted."""
    result = subprocess.run(["chrt", "--all-tasks", "--fifo", "--pid", str(priority), str(pid)],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=TOOL_TIMEOUT)
    if result.returncode != 0:
        raise BenchError(f"cannot run {what} at real-time priority (needs root or CAP_SYS_NICE): "
                         f"{result.stderr.decode(errors='replace').strip()}")


def scheduling(pid, thread=None):
    """How a thread of pid (its main thread by default) is scheduled now, as "SCHED_FIFO 5" or
    "SCHED_OTHER nice -10"; None once it is gone."""
    try:
        with open(f"/proc/{pid}/task/{thread or pid}/stat") as f:
            stat = f.read()
    except OSError:
        return None
    fields = stat[stat.rindex(")") + 2:].split()  # from field 3, the state
    nice, rt_priority, policy = int(fields[16]), int(fields[37]), int(fields[38])
    name = POLICIES.get(policy, f"policy {policy}")
    return f"{name} {rt_priority}" if rt_priority else f"{name} nice {nice}"


# Qt's thread that reads the X display's input, besides the main thread.
INPUT_THREAD = "QXcbEventQueue"


def program_scheduling(launched):
    """How the main thread and the X input thread of the program that /usr/bin/time runs for
    launched are scheduled: "main SCHED_FIFO 5, input SCHED_FIFO 5"."""
    for pid in children(launched.process.pid):
        main = scheduling(pid)
        if main is None:
            continue
        try:
            threads = [int(thread) for thread in os.listdir(f"/proc/{pid}/task")]
        except OSError:
            threads = []
        inputs = [scheduling(pid, thread) for thread in threads
                  if command_name(thread) == INPUT_THREAD]
        return f"main {main}" + "".join(f", input {level}" for level in inputs if level)
    return "gone"


class CpuLoad:
    """CPU-bound processes on every core for the loaded condition (stress-ng --cpu N), at normal
    priority, on the CPUs prefix gives them, stopped by their parent's id when the block ends;
    none for the idle condition."""

    def __init__(self, session, workdir, condition, seconds, prefix=(), processes=LOAD_PROCESSES):
        self.session = session
        self.processes = processes
        self.prefix = list(prefix)
        self.log_path = os.path.join(workdir, f"{condition}-stress-ng.log")
        self.active = condition == "loaded"
        self.seconds = seconds
        self.process = None

    def __enter__(self):
        if not self.active:
            return self
        if shutil.which("stress-ng") is None:
            raise BenchError("missing stress-ng for the loaded condition (Debian package "
                             "stress-ng; ./build.sh installs it)")
        with open(self.log_path, "ab") as out:
            # As this run's own user, also where the session's windows run as another.
            self.process = self.session.start(
                [*self.prefix, "stress-ng", "--cpu", str(self.processes), "--timeout",
                 f"{self.seconds}s"],
                stdout=out, stderr=out, user=None, group=None, extra_groups=None)
        time.sleep(1.0)  # until the workers have started and the load average climbs
        if self.process.poll() is not None:
            raise BenchError(f"stress-ng ended at once; see {self.log_path}")
        return self

    def __exit__(self, *exc):
        # stress-ng's parent stops its workers when it is stopped.
        self.session.stop(self.process)
        return False


# The run


def cpu_prefix(arguments):
    """What confines the windows and the load to the chosen CPUs, as on a smaller machine."""
    return ["taskset", "-c", arguments.cpus] if arguments.cpus else []


def window_prefix(arguments):
    """What every window and the check are started under: the chosen CPUs, and with
    --no-realtime without the right to raise their threads (CAP_SYS_NICE dropped, so a process
    started as root is as a user's without an rtprio limit)."""
    prefix = cpu_prefix(arguments)
    if arguments.no_realtime:
        prefix += [SETPRIV, "--bounding-set", "-sys_nice", "--inh-caps", "-sys_nice"]
    return prefix


def run(arguments, workdir, log):
    build = os.path.abspath(arguments.build_dir)
    tools = {"reference": os.path.join(build, "bench", "bench_reference_window"),
             "first page": os.path.join(build, "bench", "bench_first_page_window"),
             "injector": os.path.join(build, "bench", "bench_x_injector"),
             "watch": os.path.join(build, "bench", "bench_x_window_watch"),
             "frames": os.path.join(build, "tests", "e2e", "frame_watch")}
    program = os.path.join(build, "quillon")
    for path in [program, *tools.values()]:
        if not os.access(path, os.X_OK):
            raise BenchError(f"no executable {path}: build quillon and the bench targets first")
    require_tools()
    if not os.access("/usr/bin/time", os.X_OK):
        raise BenchError("missing /usr/bin/time (Debian package time)")
    if shutil.which("chrt") is None:
        raise BenchError("missing chrt (Debian package util-linux)")

    load_before = os.getloadavg()
    log(f"Quillon timing benchmark: {os.cpu_count()} CPUs, load average "
        f"{load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f} at the start")
    with XSession(*SCREEN, wm_grabs=arguments.wm_grabs, folder=workdir) as session:
        measure(arguments, session, tools, program, workdir, log)


class InputFigures:
    """What one condition's input blocks gave."""

    def __init__(self, condition, load_processes):
        self.condition = condition
        self.load_processes = load_processes
        self.reference_error = {gap: [] for gap in [*GAPS, "all"]}
        self.program_error = {gap: [] for gap in [*GAPS, "all"]}
        self.visual = []
        self.round_trips = []
        self.program_rss = []
        self.levels = set()
        self.probe_log = None
        self.evidence = []  # each series' TimingEvidence from its sidecar
        self.check = None  # the report of quillon --check-timing in the same condition
        self.frames = None  # FrameFigures, where an observer watched the frames


def input_timing(arguments, session, launcher, tools, program, workdir, condition, log):
    figures = InputFigures(condition, arguments.load)
    figures.probe_log = os.path.join(workdir, f"{condition}-probe.log")
    blocks = arguments.blocks
    per_block = math.ceil(arguments.per_gap / blocks)
    per_trial_s = (HOLD_MS + max(GAPS) + RIGHT_HOLD_MS + PAUSE_MS) / 1000
    block_s = (WARMUP_TRIALS + per_block * len(GAPS)) * per_trial_s + 2 * START_TIMEOUT
    with CpuLoad(session, workdir, condition, int(2 * blocks * block_s + CHECK_TIMEOUT),
                 cpu_prefix(arguments), arguments.load):
        for block in range(blocks):
            order = ["reference", "program"] if block % 2 == 0 else ["program", "reference"]
            for kind in order:
                name = f"{condition}-{kind}{block}"
                if kind == "reference":
                    window = launcher.launch(tools["reference"], REFERENCE_TITLE)
                    time.sleep(SETTLE_S)
                    level = launcher.scheduling(window)
                    trials, realtime = launcher.inject(name, per_block, block + 1)
                    events = launcher.close(window)
                    errors = reference_errors(trials, events)
                    target = figures.reference_error
                else:
                    total = WARMUP_TRIALS + per_block * len(GAPS)
                    window = launcher.launch(program, PROGRAM_TITLE, settings=settings_text(total),
                                             extra_env={"QUILLON_TIMING_LOG": figures.probe_log})
                    time.sleep(SETTLE_S)
                    # Armed on the Experiment page: the series' scheduling.
                    level = launcher.scheduling(window)
                    figures.levels.add(level)
                    watch = launcher.watch_frames(window, name)
                    try:
                        trials, realtime = launcher.inject(name, per_block, block + 1)
                        # The last trial's frames reach the log a frame or two after its pixel.
                        time.sleep(0.5)
                    finally:
                        if watch is not None:
                            watch.stop()
                    clipboard = copy_table(session, window.window, workdir)
                    with open(os.path.join(workdir, f"{name}-recorded.txt"), "w") as f:
                        f.write(clipboard)
                    launcher.close(window)
                    figures.evidence += series_evidence(window.data)
                    if watch is not None:
                        figures.frames = figures.frames or FrameFigures()
                        figures.frames.add(trials, series_rows(window.data), watch)
                    errors, visual = program_errors(trials, clipboard)
                    figures.visual += [v for v, t in zip(visual, trials) if not t["warmup"]]
                    if window.max_rss_kb is not None:  # measured under /usr/bin/time
                        figures.program_rss.append(window.max_rss_kb / 1024)
                    target = figures.program_error
                if not realtime:
                    raise BenchError("the injector got no real-time priority (needs root or "
                                     "CAP_SYS_NICE)")
                figures.round_trips += [(t[f"{event}_ns"] - t[f"{event}_sent_ns"]) / 1e6
                                        for t in trials if not t["warmup"]
                                        for event in ("left_release", "right_press")]
                for gap, values in by_gap(trials, errors).items():
                    target[gap] += values
                load = os.getloadavg()[0]
                log(f"  {condition} block {block + 1}, {kind:<9} done (load {load:.2f}; threads "
                    f"while armed: {level})")
        if arguments.check:
            figures.check = launcher.check_timing(program, condition)
            log(f"  {condition} timing check done")
    return figures


def report_input(figures, log, round_trip_label="injector send to XSync back"):
    load = figures.load_processes
    title = {"idle": "Idle", "loaded": f"Loaded ({load} CPU-bound processes, "
             f"stress-ng --cpu {load})"}[figures.condition]
    log(f"\n{title}: second-button time, recorded - sent (ms); Quillon's threads while the "
        f"series ran: {'; '.join(sorted(figures.levels))}")
    for gap in [*GAPS, "all"]:
        name = f"D = {gap} ms" if gap != "all" else "all gaps"
        log(row(f"reference, {name}", figures.reference_error[gap]))
        log(row(f"Quillon,   {name}", figures.program_error[gap]))
    log(f"  p95 of Quillon against p95 of the reference (goal: ratio at most "
        f"{1 + P95_WITHIN:.2f}), with the ratio's 90 % bootstrap interval:")
    for gap in [*GAPS, "all"]:
        ours = percentile(figures.program_error[gap], 0.95)
        theirs = percentile(figures.reference_error[gap], 0.95)
        ratio = ours / theirs if theirs > 0 else math.nan
        low, high = ratio_interval(figures.program_error[gap], figures.reference_error[gap])
        verdict = "met" if ratio <= 1 + P95_WITHIN else "MISSED"
        log(f"    {str(gap):>4}: {ours:6.3f} ms against {theirs:6.3f} ms, ratio {ratio:5.2f} "
            f"[{low:4.2f} .. {high:4.2f}] {verdict}")
    log(row("Quillon visual time", figures.visual))
    log(row(round_trip_label, figures.round_trips))
    log("  (each event reached the server within that span before the injector's timestamp)")
    report_check(figures, log)
    report_frames(figures, title, log)

    late, paint, painted, released = probe_figures(figures.probe_log)
    log(f"{title}: stimulus inside Quillon (QUILLON_TIMING_LOG probe):")
    log(row("onset late vs drawn delay", late))
    log(row("first paint event of circle", paint))
    log(row("circle painted and flushed", painted))
    over = sum(1 for value in late if value > ONSET_LATE_LIMIT_MS)
    log(f"  onset late above {ONSET_LATE_LIMIT_MS:g} ms: {over} of {len(late)} "
        f"({'met' if over == 0 else 'MISSED'}); released before the paint: {released}")


def series_evidence(data_home):
    """The TimingEvidence of each series' sidecar under a launch's data folder."""
    pattern = os.path.join(data_home, "Tarnwell", "Quillon", "results", "sub-*", "beh",
                           "*_beh.json")
    evidence = []
    for path in sorted(glob.glob(pattern)):
        with open(path, encoding="utf-8") as f:
            evidence.append(json.load(f)["TimingEvidence"])
    return evidence


def check_line(report, title):
    """The status and figures of a line of the timing check's report, or None."""
    found = re.search(rf"^\[(\w+)\] +{re.escape(title)}[^:]*: (.*)$", report or "", re.MULTILINE)
    return (found.group(1), found.group(2)) if found else None


def report_check(figures, log):
    """The timing check beside what the benchmark measured in the same condition: the series'
    own timer lateness and Quillon's recorded - sent against the check's timer and wake-up."""
    if figures.check is None:
        return
    result = re.search(r"^Result: (.*)$", figures.check, re.MULTILINE)
    log(f"  Timing check in the same condition (quillon --check-timing): "
        f"{result.group(1) if result else 'no result; it printed:' + chr(10) + figures.check}")
    for title in ("20 ms timer", "Wake-up of the window's thread", "Paint to display",
                  "Frame reports", "Priority"):
        line = check_line(figures.check, title)
        log(f"    [{line[0]}] {title}: {line[1]}" if line else f"    {title}: not in the report")
    for evidence in figures.evidence:
        timer = evidence.get("TimerLatenessMs", {})
        log(f"    a series' own timer lateness: median {timer.get('Median')} p95 "
            f"{timer.get('P95')} max {timer.get('Max')} ms, verdict {evidence.get('Verdict')} "
            f"{'; '.join(evidence.get('Reasons', []))}")
    errors = figures.program_error["all"]
    if errors:
        log(f"    Quillon's recorded - sent: p95 {percentile(errors, 0.95):.3f} max "
            f"{max(errors):.3f} ms")


def report_load_effect(results, log):
    """The loaded condition against the idle one, p95 of all gaps."""
    if set(results) != set(CONDITIONS):
        return
    p95 = {(kind, condition): percentile(getattr(results[condition], f"{kind}_error")["all"],
                                         0.95)
           for kind in ("program", "reference") for condition in CONDITIONS}
    log("\nLoad against idle, p95 of recorded - sent, all gaps (ms):")
    log(f"  {'':<10} {'idle':>7} {'loaded':>7} {'change':>7}")
    for kind, label in (("program", "Quillon"), ("reference", "reference")):
        log(f"  {label:<10} {p95[kind, 'idle']:7.3f} {p95[kind, 'loaded']:7.3f} "
            f"{p95[kind, 'loaded'] - p95[kind, 'idle']:+7.3f}")
    within = p95["program", "loaded"] - p95["program", "idle"] <= LOADED_P95_WITHIN_MS
    below = p95["program", "loaded"] < p95["reference", "loaded"]
    log(f"  Quillon loaded within {LOADED_P95_WITHIN_MS:g} ms of Quillon idle: "
        f"{'met' if within else 'MISSED'}; below the reference loaded: "
        f"{'met' if below else 'MISSED'}")


def measure(arguments, session, tools, program, workdir, log):
    log("Openbox " + ("as installed: every press passes through its click-to-focus grab"
                      if session.wm_grabs else "without its click-to-focus grabs on windows: "
                      "input goes straight to the window"))
    launcher = Launcher(session, tools, workdir, window_prefix(arguments))
    if launcher.prefix:
        log(f"Windows started under: {' '.join(launcher.prefix)}")

    log("\nStart-up (process start to window shown) and peak memory, idle, "
        f"{arguments.launches} launches each after one warm-up round:")
    launches = startup_and_memory(launcher, tools, program, arguments.launches, log)

    # From here the X server and the injector are served first: what load remains in the
    # figures is the windows' own scheduling.
    set_realtime(x_server_pid(), X_SERVER_PRIORITY, "the X server")
    blocks = arguments.blocks
    per_block = math.ceil(arguments.per_gap / blocks)
    log(f"\nInput, conditions {', '.join(arguments.conditions)}: {blocks} blocks per window in "
        f"the order reference, Quillon, Quillon, reference, ...; each {WARMUP_TRIALS} warm-up "
        f"trials, then {per_block} per gap, shuffled; left held {HOLD_MS} ms (Quillon's delays "
        f"{DELAY_START_MS}..{DELAY_END_MS} ms); the X server at SCHED_FIFO {X_SERVER_PRIORITY}, "
        f"the injector at SCHED_FIFO {INJECTOR_PRIORITY}, both windows started at normal "
        "priority")
    results = {}
    for condition in arguments.conditions:
        results[condition] = input_timing(arguments, session, launcher, tools, program, workdir,
                                          condition, log)
    load_after = os.getloadavg()

    # The report.
    for condition in arguments.conditions:
        report_input(results[condition], log)
    report_load_effect(results, log)

    log("\nStart-up and memory (idle):")
    ref_start = [launched.startup_ms for launched in launches["reference"]]
    our_start = [launched.startup_ms for launched in launches["program"]]
    ref_rss = [launched.max_rss_kb / 1024 for launched in launches["reference"]]
    our_rss = [launched.max_rss_kb / 1024 for launched in launches["program"]]
    log(row("reference start to mapped", [x.mapped_ms for x in launches["reference"]]))
    log(row("Quillon start to mapped", [x.mapped_ms for x in launches["program"]]))
    log(row("reference start to painted", ref_start))
    log(row("Quillon start to painted", our_start))
    ratio = statistics.median(our_start) / statistics.median(ref_start)
    log(f"  median ratio {ratio:.2f} (goal: at most {STARTUP_RATIO_LIMIT:g}) "
        f"{'met' if ratio <= STARTUP_RATIO_LIMIT else 'MISSED'}")
    page_start = [launched.startup_ms for launched in launches["first page"]]
    log(row("first page alone to painted", page_start))
    log(f"  median ratio of the first page alone to the reference "
        f"{statistics.median(page_start) / statistics.median(ref_start):.2f}; Quillon's own part "
        f"{statistics.median(our_start) - statistics.median(page_start):+.1f} ms")
    log(row("reference max RSS", ref_rss, "MiB"))
    log(row("Quillon max RSS", our_rss, "MiB"))
    extra = statistics.median(our_rss) - statistics.median(ref_rss)
    log(f"  median difference {extra:+.1f} MiB (goal: within {MEMORY_LIMIT_MB:g} MB) "
        f"{'met' if extra * 1.048576 <= MEMORY_LIMIT_MB else 'MISSED'}")
    program_rss = [rss for figures in results.values() for rss in figures.program_rss]
    if program_rss:
        log(f"  Quillon after a block of {WARMUP_TRIALS + per_block * len(GAPS)} trials: max "
            f"RSS {max(program_rss):.1f} MiB")

    log(f"\nLoad average {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f} at the end")


# The Wayland condition: the same windows and trials on headless sway


SETPRIV = "/usr/bin/setpriv"  # util-linux
COMPOSITOR_PRIORITY = X_SERVER_PRIORITY


class Compositor:
    """A Wayland compositor the input conditions can run on."""

    def __init__(self, session, process, injector, round_trip_label):
        self.session = session  # its session class in tests/e2e/wlsession.py
        self.process = process  # the compositor's command name
        self.injector = injector
        self.round_trip_label = round_trip_label


COMPOSITORS = {
    "sway": Compositor(WaylandSession, "sway", "a zwlr_virtual_pointer_v1 client",
                       "injector send to compositor's reply"),
    "mutter": Compositor(MutterSession, "mutter", "a client of mutter's remote desktop over D-Bus",
                         "injector's D-Bus call to its reply"),
}


class WaylandLauncher(Launcher):
    """Starts a window natively on the compositor's session, as the session's user (nobody when
    the run is root) with CAP_SYS_NICE where the run may grant it, so that Quillon may raise its
    threads as it does as root on X; and waits until the session has the window (sway lists it;
    on mutter, Qt's Wayland threads run: the settle time after the launch lets it show, and a
    window that missed a trial fails the run by the count of its events). Start-up and memory
    are measured on X only."""

    def __init__(self, session, tools, workdir, round_trip_label):
        super().__init__(session, tools, workdir)
        self.round_trip_label = round_trip_label
        # The windows' folders and the probe log are the session user's.
        os.chmod(workdir, 0o711)

    def launch(self, executable, title, settings=None, extra_env=None):
        self._count += 1
        home, config, data, runtime = fresh_home(self.workdir, f"wayland-launch{self._count}",
                                                 settings)
        for path in (extra_env or {}).values():
            if path.startswith(self.workdir) and not os.path.exists(path):
                open(path, "w").close()
                self.session.give(path)
        self.session.give(home)
        env = dict(self.session.env, QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=config,
                   XDG_DATA_HOME=data, XDG_RUNTIME_DIR=runtime, LC_ALL="C.UTF-8",
                   **(extra_env or {}))
        command = [executable]
        account = self.session.account
        if account:
            command = [SETPRIV, f"--reuid={account['user']}", f"--regid={account['group']}",
                       "--clear-groups", "--inh-caps=+sys_nice", "--ambient-caps=+sys_nice",
                       "--", executable]
        output_file = os.path.join(home, "output.txt")
        with open(output_file, "wb") as out:
            process = self.session.start(command, env=env, stdout=out,
                                         stderr=subprocess.DEVNULL, user=None, group=None,
                                         extra_groups=None)

        def running():
            if process.poll() is not None:
                raise BenchError(f'"{title}" exited before it showed its window')

        window = self.session.find_window(title, process.pid, running)
        launched = Launched(process, window, None, None, False, None, output_file)
        launched.data = data
        return launched

    def close(self, launched):
        self.close_and_wait(launched)
        with open(launched.output_file, "rb") as f:
            return f.read().decode(errors="replace")

    def inject(self, name, per_gap, seed):
        return inject_wayland(self.session, per_gap, seed)

    def watch_frames(self, launched, name):
        return None  # the frame observer speaks X's Present extension

    def scheduling(self, launched):
        """The window's main thread and Qt's Wayland event threads."""
        pid = launched.process.pid
        main = scheduling(pid)
        if main is None:
            return "gone"
        try:
            threads = [int(thread) for thread in os.listdir(f"/proc/{pid}/task")]
        except OSError:
            threads = []
        inputs = [(name, scheduling(pid, thread)) for name, thread in
                  ((command_name_of_thread(pid, thread), thread) for thread in threads)
                  if "wayland" in name.lower()]
        return f"main {main}" + "".join(f", {name} {level}" for name, level in inputs if level)


def command_name_of_thread(pid, thread):
    try:
        with open(f"/proc/{pid}/task/{thread}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def inject_wayland(session, per_gap, seed):
    """The trials of bench_x_injector through the session's virtual pointer, from this thread at
    SCHED_FIFO INJECTOR_PRIORITY where permitted: every deadline absolute on the monotonic clock,
    each event followed by a round trip to the compositor, whose end is the event's time (the
    compositor had it by then); *_sent_ns is taken just before the event is written."""
    generator = random.Random(seed)
    measured = [gap for gap in GAPS for _ in range(per_gap)]
    generator.shuffle(measured)
    plan = [(True, GAPS[len(GAPS) // 2])] * WARMUP_TRIALS + [(False, gap) for gap in measured]
    pointer = session.pointer
    before = os.sched_getscheduler(0), os.sched_getparam(0)
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO, os.sched_param(INJECTOR_PRIORITY))
        realtime = True
    except OSError:
        realtime = False

    def sleep_until(deadline):
        remaining = deadline - time.monotonic_ns()
        if remaining > 0:
            time.sleep(remaining / 1e9)

    def send(button, down):
        sent = time.monotonic_ns()
        pointer.button(button, down)
        pointer.round_trip()
        return sent, time.monotonic_ns()

    rows = []
    try:
        pointer.move(*POINTER)
        pointer.round_trip()
        next_start = time.monotonic_ns() + 200_000_000
        for number, (warmup, gap) in enumerate(plan, start=1):
            sleep_until(next_start)
            _, left_press = send(1, True)
            sleep_until(left_press + HOLD_MS * 1_000_000)
            left_release_sent, left_release = send(1, False)
            sleep_until(left_release + gap * 1_000_000)
            right_press_sent, right_press = send(3, True)
            sleep_until(right_press + RIGHT_HOLD_MS * 1_000_000)
            _, right_release = send(3, False)
            next_start = right_release + PAUSE_MS * 1_000_000
            rows.append({"trial": number, "warmup": int(warmup), "gap_ms": gap,
                         "left_press_ns": left_press, "left_release_ns": left_release,
                         "right_press_ns": right_press, "right_release_ns": right_release,
                         "left_release_sent_ns": left_release_sent,
                         "right_press_sent_ns": right_press_sent})
    finally:
        if realtime:
            os.sched_setscheduler(0, before[0], before[1])
    return rows, realtime


def run_wayland(arguments, workdir, log):
    build = os.path.abspath(arguments.build_dir)
    tools = {"reference": os.path.join(build, "bench", "bench_reference_window")}
    program = os.path.join(build, "quillon")
    for path in [program, *tools.values()]:
        if not os.access(path, os.X_OK):
            raise BenchError(f"no executable {path}: build quillon and the bench targets first")
    compositor = COMPOSITORS[arguments.wayland]
    reason = compositor.session.skip_reason()
    if reason is not None:
        raise BenchError(f"cannot run the Wayland condition: {reason}")
    name = compositor.process
    load_before = os.getloadavg()
    log(f"Quillon timing benchmark on Wayland ({name}, headless"
        f"{', pixman renderer' if name == 'sway' else ''}): {os.cpu_count()} CPUs, load average "
        f"{load_before[0]:.2f} {load_before[1]:.2f} {load_before[2]:.2f} at the start")
    with compositor.session(*SCREEN) as session:
        launcher = WaylandLauncher(session, tools, workdir, compositor.round_trip_label)
        ours = children(os.getpid())
        found = [pid for pid in ours if command_name(pid) == name]
        if len(found) != 1:
            raise BenchError(f"found {len(found)} {name} processes among this run's")
        set_realtime(found[0], COMPOSITOR_PRIORITY, "the compositor")
        serving = f"{name} at SCHED_FIFO {COMPOSITOR_PRIORITY}"
        if name == "mutter":
            # Every call of the injector and mutter's reply pass through the session's bus.
            bus = [pid for pid in ours if command_name(pid) == "dbus-daemon"]
            if len(bus) != 1:
                raise BenchError(f"found {len(bus)} D-Bus daemons among this run's")
            set_realtime(bus[0], COMPOSITOR_PRIORITY, "the session's D-Bus bus")
            serving += " with its D-Bus bus"
        blocks = arguments.blocks
        per_block = math.ceil(arguments.per_gap / blocks)
        log(f"\nInput, conditions {', '.join(arguments.conditions)}: {blocks} blocks per window "
            f"in the order reference, Quillon, Quillon, reference, ...; each {WARMUP_TRIALS} "
            f"warm-up trials, then {per_block} per gap, shuffled; left held {HOLD_MS} ms; "
            f"{serving}, the injector ({compositor.injector}) at SCHED_FIFO "
            f"{INJECTOR_PRIORITY}, both windows started at normal priority"
            + (" as nobody with CAP_SYS_NICE" if session.account else ""))
        results = {}
        for condition in arguments.conditions:
            results[condition] = input_timing(arguments, session, launcher, tools, program,
                                              workdir, condition, log)
        for condition in arguments.conditions:
            report_input(results[condition], log, launcher.round_trip_label)
        report_load_effect(results, log)
        if session.close_retries:
            log(f"\nA window's close was asked for again {session.close_retries} times")
    load_after = os.getloadavg()
    log(f"\nLoad average {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f} at the end")


def conditions(text):
    chosen = [name.strip() for name in text.split(",") if name.strip()]
    unknown = [name for name in chosen if name not in CONDITIONS]
    if not chosen or unknown or len(set(chosen)) != len(chosen):
        raise argparse.ArgumentTypeError(f"give some of {', '.join(CONDITIONS)}, each once")
    return chosen


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir", help="build tree with quillon and the bench targets")
    parser.add_argument("--per-gap", type=int, default=100, help="trials per gap (default 100)")
    parser.add_argument("--blocks", type=int, default=2,
                        help="blocks per window, run as reference, Quillon, Quillon, reference, "
                        "... so that a change of load weighs on both alike (default 2)")
    parser.add_argument("--launches", type=int, default=7,
                        help="start-up launches of each window (default 7)")
    parser.add_argument("--conditions", type=conditions, default=list(CONDITIONS),
                        help="the input conditions to run, of idle and loaded (two CPU-bound "
                        "processes), comma-separated (default idle,loaded)")
    parser.add_argument("--load", type=int, default=LOAD_PROCESSES,
                        help="CPU-bound processes of the loaded condition (default "
                        f"{LOAD_PROCESSES}, one per core of the build machine)")
    parser.add_argument("--timeout", type=int, default=3600,
                        help="bound on the whole run in seconds (default 3600)")
    parser.add_argument("--wm-grabs", action="store_true",
                        help="keep openbox's click-to-focus bindings, so presses reach the "
                        "windows through the window manager as on a stock openbox desktop")
    parser.add_argument("--wayland", nargs="?", const="sway", choices=sorted(COMPOSITORS),
                        help="measure input on a headless Wayland compositor instead of on X, "
                        "the windows its native clients: sway (the default; input through a "
                        "virtual pointer) or mutter (input through its remote desktop over "
                        "D-Bus); start-up and memory are measured on X only")
    parser.add_argument("--check", action="store_true",
                        help="also run quillon --check-timing in each condition, after its "
                        "blocks, and set its report beside the benchmark's figures (X only)")
    parser.add_argument("--no-realtime", action="store_true",
                        help="start the windows and the check without the right to real-time "
                        "priority (X only)")
    parser.add_argument("--cpus", help="confine the windows, the check and the load to these "
                        "CPUs (taskset's list, e.g. 2,3), as on a smaller machine (X only)")
    parser.add_argument("--report", help="also write the report to this file")
    parser.add_argument("--keep", help="copy the raw files of the run (injected trials, recorded "
                        "times, probe log, /usr/bin/time output) into this new folder")
    arguments = parser.parse_args()
    if arguments.wayland and (arguments.check or arguments.no_realtime or arguments.cpus):
        parser.error("--check, --no-realtime and --cpus are for X only")

    lines = []

    def log(text):
        print(text, flush=True)
        lines.append(text)

    def out_of_time(*_):
        raise Deadline()

    signal.signal(signal.SIGALRM, out_of_time)
    signal.signal(signal.SIGTERM, out_of_time)
    signal.alarm(arguments.timeout)
    status = 0
    with tempfile.TemporaryDirectory(prefix="quillon-timing-") as workdir:
        try:
            (run_wayland if arguments.wayland else run)(arguments, workdir, log)
        except Deadline:
            print(f"run_timing: stopped after {arguments.timeout} s", file=sys.stderr)
            status = 1
        except (BenchError, E2EError, subprocess.TimeoutExpired, OSError) as error:
            print(f"run_timing: {error}", file=sys.stderr)
            status = 1
        finally:
            signal.alarm(0)
            if arguments.keep:
                shutil.copytree(workdir, arguments.keep,
                                ignore=shutil.ignore_patterns("runtime"))
    if arguments.report:
        with open(arguments.report, "w") as f:
            f.write("\n".join(lines) + "\n")
    return status


if __name__ == "__main__":
    sys.exit(main())
