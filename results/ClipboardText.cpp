// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ClipboardText.h"

QString clipboardText(int endRow, const std::function<QString(int column, int row)> &cell) {
    QString text;
    // " \r\n" on every platform, after the last line too: it is the export format's line end,
    // not the system's.
    for (int row = 1; row < endRow; ++row) {
        text += cell(0, row) + QLatin1Char('\t') + cell(1, row) + QLatin1Char('\t') + cell(2, row) +
                QLatin1String(" \r\n");
    }
    return text;
}
