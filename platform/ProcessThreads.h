// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/SchedulingSystem.h"

#include <QByteArray>

#include <vector>

// The threads of this process that carry name (as the kernel keeps it, at most 15 characters),
// such as a Qt thread named after its object; none where the system does not tell.
std::vector<ThreadId> threadsNamed(const QByteArray &name);
