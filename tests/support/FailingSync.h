// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// A sync that fails on demand, for tests that must show what a failed fsync does to the user's
// data. Linking tests/support/FailingSync.cpp and FailingSyncPosix.cpp into a test executable puts
// their fsync and fdatasync in front of the C library's, for the test's own code and for Qt's
// alike; they pass every call on unless a failure is armed. On Windows FailingSyncWindows.cpp takes
// over the executable's own calls of FlushFileBuffers (those of storage/, not those inside Qt's
// DLLs) the same way.
//
// The kernel reports a failed writeback once and may drop the unwritten pages: a later sync of the
// same file then "succeeds" although the data is gone. These fakes behave the same way: an armed
// call fails with the given error and does not reach the disk; the calls after it pass on again.

// The next `count` syncs (fsync or fdatasync, any descriptor) fail with `error`; 0 disarms.
void failNextSyncs(int count, int error = 5 /* EIO */);
// How many syncs have failed since the program started.
int failedSyncs();

// A disk or share that stalls: while held, every sync waits (as on a server that does not
// answer) until released. syncsWaiting() tells how many are waiting now.
void holdSyncs();
void releaseSyncs();
int syncsWaiting();

// For each system's stand-in of the sync call: waits while syncs are held, then true (errno set)
// when this sync is to fail.
bool syncFailsNow();
