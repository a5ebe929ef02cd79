// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

#include <QByteArray>

#include <vector>

// A thread of this process with its name: as the kernel keeps it on Linux (at most 15
// characters), its description on Windows; such as a Qt thread named after its object.
struct NamedThread {
    ThreadId id = 0;
    QByteArray name;
};

// Every thread of this process with its name; none where the system does not tell.
std::vector<NamedThread> processThreads();
