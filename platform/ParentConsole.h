// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// A windowed program started from a terminal writes its text there. On Windows such a program has
// no console of its own: standard output and error that are not redirected go to the console of
// the program that started it, when it has one. Elsewhere they are the terminal's already.
void useParentConsole();
