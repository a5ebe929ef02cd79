// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// The mouse buttons the trial engine distinguishes; Other stands for any further button the
// toolkit reports, which the engine ignores.
enum class MouseButton { Left = 0, Right = 1, Middle = 2, Extra1 = 3, Extra2 = 4, Other = 5 };
