// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "FailingSync.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

// What every system shares; the sync calls are taken over in FailingSyncPosix.cpp and
// FailingSyncWindows.cpp.

namespace {

// Failures still to hand out; at 0 the syncs pass on.
std::atomic<int> armed{0};
std::atomic<int> armedError{EIO};
std::atomic<int> failed{0};

// True when this call is to fail; errno is then set.
bool takeFailure() {
    int left = armed.load();
    // A failed exchange reloads left, so two threads syncing at once cannot take the same failure:
    // armed with 1, one fails and the other passes on.
    while (left > 0) {
        if (armed.compare_exchange_weak(left, left - 1)) {
            ++failed;
            errno = armedError.load();
            return true;
        }
    }
    return false;
}

std::mutex holdMutex;
std::condition_variable holdReleased;
bool held = false;
int waiting = 0;

void waitWhileHeld() {
    std::unique_lock lock(holdMutex);
    ++waiting;
    holdReleased.wait(lock, [] { return !held; });
    --waiting;
}

} // namespace

bool syncFailsNow() {
    waitWhileHeld();
    return takeFailure();
}

void failNextSyncs(int count, int error) {
    // The error goes in before the count, so a sync that sees the new count also fails with the
    // new error.
    armedError = error;
    armed = count;
}

int failedSyncs() {
    return failed.load();
}

void holdSyncs() {
    std::lock_guard lock(holdMutex);
    held = true;
}

void releaseSyncs() {
    std::lock_guard lock(holdMutex);
    held = false;
    holdReleased.notify_all();
}

int syncsWaiting() {
    std::lock_guard lock(holdMutex);
    return waiting;
}
