// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QString>

#include <vector>

// How long the disk under a results folder takes to keep one row: each time is a write of the
// row and the sync after it, and the check that the file is still at its path, as a series'
// writer does for every row it records.
struct SyncTimes {
    // Done when every row was written and synced; else where and why not.
    Outcome outcome = Outcome::done();
    // Each row's write and sync in milliseconds, in order; on a failure, those timed before it.
    std::vector<double> ms;
};

// Writes a row of about rowBytes bytes (at least one, ended by a line feed) to a hidden scratch
// file in folder and syncs it, `rows` times, timing each on a steady clock. The file is made
// exclusively under a random name (".quillon-sync-check-" and 16 hex digits), so it is never a
// file that was there, nor one another station checking the same folder makes at the same time;
// it is removed again, after a failure too. Nothing else in folder is touched.
SyncTimes timeRowSyncs(const QString &folder, int rows, int rowBytes = 64);
