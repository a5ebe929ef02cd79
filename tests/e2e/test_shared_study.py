#!/usr/bin/python3

# SPDX-FileCopyrightText: 2026 Tarnwell
# SPDX-License-Identifier: MIT

"""Two instances of the real program write one study on a network share at the same time, as a
testing room's stations do.

The share is a folder served by an sshd of the test's own on 127.0.0.1 and mounted with sshfs
(network_share.py; as root where FUSE can be used, else the test skips and says why). Two
instances of the program, each on a virtual display of its own, have the mount as their results
folder (`results_folder` in their settings files) and run a series each at the same time, as
test_bids_dataset.py runs one: three measurements, delays of 100 to 150 ms, the Data page's
Participant "ann01" on one and "bob02" on the other, Session "1" on both. At the first stimulus
both subjects let go of the left button together, once both discs are on screen, so that both
first rows, and with them both updates of participants.tsv, land at about the same moment. Both
windows are closed normally.

Then, on the server's side of the share: each participant's TSV holds exactly the rows "Copy data
to clipboard" gave, each sidecar says completed, participants.tsv names both participants once
each, and the BIDS validator accepts the dataset.

Usage: test_shared_study.py --program PATH [--artifacts DIR] [unittest options]
"""

import concurrent.futures
import contextlib
import dataclasses
import os
import threading

import test_bids_dataset
from dataset import NO_AUTHORS, series_files, validate
from network_share import NetworkShare
from quillon import MainWindow, QuillonTest, main
from xsession import Program, SettingsFolder, XSession

PARTICIPANTS = ("ann01", "bob02")
SESSION = "1"
# Every wait on a station's way to its first disc is bounded; this guards against one that
# hangs all the same, well below the test's own time limit.
BARRIER_TIMEOUT = 300


class TogetherAtFirstDisc(MainWindow):
    """A station's window whose subject lets go at the first disc only once every station's disc
    is on screen."""

    def __init__(self, session, program, barrier):
        super().__init__(session, program)
        self._barrier = barrier
        self._first = True

    def hold_left_until_disc(self, *args, **kwargs):
        onset = super().hold_left_until_disc(*args, **kwargs)
        if self._first:
            self._first = False
            self._barrier.wait()
        return onset


@dataclasses.dataclass
class Station:
    participant: str
    x: XSession
    program: Program
    # Runs a series on this station's display as test_bids_dataset.py does, and checks its files.
    driver: test_bids_dataset.BidsDataset
    window: MainWindow = None


def series_path(results, participant):
    stem = f"sub-{participant}_ses-{SESSION}_task-reactiontime_run-1_beh.tsv"
    return os.path.join(results, f"sub-{participant}", f"ses-{SESSION}", "beh", stem)


class SharedStudy(QuillonTest):
    def run_at_once(self, stations):
        """Each station's series on a thread of its own; returns the rows each copied. Processes
        are started and stopped on this thread alone: a child set to end with its parent ends
        with the thread that started it."""
        barrier = threading.Barrier(len(stations), timeout=BARRIER_TIMEOUT)

        def run(station):
            try:
                station.window = TogetherAtFirstDisc(station.x, station.program, barrier).open()
                return station.driver.series(station.window, station.participant, SESSION)
            except BaseException:
                barrier.abort()  # the other station stops waiting for this one
                raise

        with concurrent.futures.ThreadPoolExecutor(len(stations)) as pool:
            futures = [pool.submit(run, station) for station in stations]
        errors = [future.exception() for future in futures if future.exception() is not None]
        if errors:
            # The station that failed first, not the one left waiting for it.
            raise next((error for error in errors
                        if not isinstance(error, threading.BrokenBarrierError)), errors[0])
        return [future.result() for future in futures]

    def test_two_stations_write_one_study_on_a_network_share(self):
        with contextlib.ExitStack() as stack:
            share = stack.enter_context(NetworkShare())
            stations = []
            for participant in PARTICIPANTS:
                settings = stack.enter_context(SettingsFolder())
                settings.write(*test_bids_dataset.SETTINGS, f"results_folder={share.mountpoint}")
                x = stack.enter_context(self.session())
                program = stack.enter_context(self.start(x, settings))
                driver = test_bids_dataset.BidsDataset()
                driver.x = x
                stations.append(Station(participant, x, program, driver))
            copied = self.run_at_once(stations)
            for station in stations:
                station.window.close(self)

            results = share.served
            self.assertEqual(series_files(results),
                             [series_path(results, participant) for participant in PARTICIPANTS])
            for station, rows in zip(stations, copied):
                station.driver.assert_series(series_path(results, station.participant), rows)
            with open(os.path.join(results, "participants.tsv"), encoding="utf-8") as f:
                participants = f.read()
            self.assertIn(participants, {"participant_id\nsub-ann01\nsub-bob02\n",
                                         "participant_id\nsub-bob02\nsub-ann01\n"},
                          "participants.tsv does not name both participants once each")
            validate(self, results, {NO_AUTHORS})


if __name__ == "__main__":
    main(__doc__, SharedStudy)
