// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TimingCheckCommand.h"

#include "app/TimingCheck.h"
#include "platform/ParentConsole.h"
#include "platform/SystemScheduling.h"
#include "results/BidsDataset.h"
#include "results/ResultsFolder.h"
#include "settings/SettingsFile.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// Runs the timing check from the command line. One function spots the flag; the other builds the
// check, connects its signals, starts it from the event loop and returns the status that the
// finished handler hands to exit(). Progress and errors go to stderr, so stdout carries the report
// alone.
bool isTimingCheckCommand(const QStringList &arguments) {
    return arguments.contains(QStringLiteral("--check-timing"));
}

int runTimingCheckCommand(const QStringList &arguments) {
    useParentConsole();
    const bool save = arguments.contains(QStringLiteral("--save"));
    SettingsFile file;
    const Settings settings = file.load();
    // No folder for the check's rows and report while the one named may not be used.
    const QString refused = file.resultsFolderProblem();
    // A refused folder does not end the command: the check still runs, without a folder.
    if (!refused.isEmpty())
        std::fprintf(stderr, "The results folder cannot be used: %s.\n", qPrintable(refused));
    TimingCheck check(systemScheduling(),
                      refused.isEmpty() ? resultsFolderFor(settings.results_folder) : QString(),
                      settings.stimulus_color);
    QObject::connect(&check, &TimingCheck::stepStarted, [](const QString &what) {
        std::fprintf(stderr, "Checking %s...\n", qPrintable(what));
    });
    QObject::connect(&check, &TimingCheck::finished, [save](const TimingCheckFigures &figures) {
        const std::vector<TimingCheckLine> lines = judgeTimingCheck(figures);
        const QString report =
            timingCheckText(lines, timingCheckHeading(QDateTime::currentDateTime()));
        const QByteArray text = report.toUtf8();
        std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
        // Flushed before the save, so the report is out even while a slow folder holds the save
        // up.
        std::fflush(stdout);
        int status = timingCheckPassed(lines) ? 0 : 1;
        if (save) {
            // No window waits here: the command has the thread to itself.
            const SavedFile saved =
                saveTimingCheck(figures.resultsFolder, text, QDate::currentDate());
            if (saved.outcome.ok()) {
                std::fprintf(stderr, "Saved as %s\n", qPrintable(saved.path));
            } else {
                std::fprintf(stderr, "The report was not saved: %s\n",
                             qPrintable(saved.outcome.reason()));
                // Replaces 0 or 1: a report with a problem that also cannot be saved exits with 2.
                status = 2;
            }
        }
        QCoreApplication::exit(status);
    });
    // Started from within exec(), since an exit() called before the loop runs would have no effect
    // and the command would not end.
    QTimer::singleShot(0, &check, &TimingCheck::start);
    return QCoreApplication::exec();
}
