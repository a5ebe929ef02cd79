// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <functional>

// The export text of the results table: one line per recorded measurement, rows 1 to
// stepDataPoint - 1, each "number TAB stimulus TAB 2nd button" followed by " \r\n" (the last line
// too). The header row is never exported; with nothing recorded the text is empty. Cell texts go
// out as the table holds them, decimal separator included. cell(column, row) reads the table.
QString clipboardText(int stepDataPoint, const std::function<QString(int column, int row)> &cell);
