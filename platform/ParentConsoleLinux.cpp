// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ParentConsole.h"

// A program started from a terminal inherits its standard output and error.
void useParentConsole() {}
