// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <functional>

// The export text of the series' rows: one line per recorded measurement, rows 1 to
// endRow - 1, each "number TAB stimulus TAB 2nd button" followed by " \r\n" (the last line
// too). The header row is never exported; with nothing recorded the text is empty. Texts go out
// as recorded, decimal separator included. cell(column, row) gives measurement row's text.
QString clipboardText(int endRow, const std::function<QString(int column, int row)> &cell);
