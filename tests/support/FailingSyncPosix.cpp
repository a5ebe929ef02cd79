// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "FailingSync.h"

#include <dlfcn.h>

// In front of the C library's fsync and fdatasync, for the test's own code and Qt's alike.

namespace {

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd) {
    if (syncFailsNow())
        return -1;
    static const auto real = next<int (*)(int)>("fsync");
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    if (syncFailsNow())
        return -1;
    static const auto real = next<int (*)(int)>("fdatasync");
    return real(fd);
}
