// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "FailingSync.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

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

template <typename Function> Function next(const char *name) {
    // RTLD_NEXT looks past this executable; a plain lookup of the name could find the fake again
    // and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

void failNextSyncs(int count, int error) {
    // The error goes in before the count, so a sync that sees the new count also fails with the
    // new error.
    armedError = error;
    armed = count;
}

int failedSyncs() {
    return failed.load();
}

extern "C" int fsync(int fd) {
    if (takeFailure())
        return -1;
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (takeFailure())
        return -1;
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}
