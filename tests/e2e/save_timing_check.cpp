// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// Saves a timing check's report into a results dataset as the program does (saveTimingCheck),
// for the dataset tests to validate: save_timing_check ROOT YYYY-MM-DD < REPORT. Prints the path
// written; on a failure its reason, and exits 1.

#include "results/BidsDataset.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QString>

#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: save_timing_check ROOT YYYY-MM-DD < REPORT\n", stderr);
        return 2;
    }
    const QDate date = QDate::fromString(QString::fromLocal8Bit(argv[2]), Qt::ISODate);
    QFile input;
    if (!date.isValid() || !input.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("save_timing_check: no date, or no report on the standard input\n", stderr);
        return 2;
    }
    const SavedFile saved = saveTimingCheck(QString::fromLocal8Bit(argv[1]), input.readAll(), date);
    if (!saved.path.isEmpty())
        std::printf("%s\n", qPrintable(saved.path));
    if (!saved.outcome.ok()) {
        std::fprintf(stderr, "save_timing_check: %s\n", qPrintable(saved.outcome.reason()));
        return 1;
    }
    return 0;
}
