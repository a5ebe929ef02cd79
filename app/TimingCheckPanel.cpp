// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TimingCheckPanel.h"

#include "app/TimingCheck.h"
#include "results/BidsDataset.h"

#include <QCoreApplication>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <thread>

// Connects the page's two buttons to a timing check and to the saving of its report. A click on
// the check button creates a TimingCheck, whose signals feed the status label and then checked(),
// which keeps the report's text for save(). The two buttons are enabled and disabled along the
// way, so that a check is not started over a running one and a report is saved only once it
// matches the folder held with it.
TimingCheckPanel::TimingCheckPanel(MainFormDesign &design, SchedulingSystem &scheduling,
                                   std::function<QString()> resultsFolder,
                                   std::function<QColor()> circleColour)
    : ui(design), m_scheduling(scheduling), m_resultsFolder(std::move(resultsFolder)),
      m_circleColour(std::move(circleColour)) {
    connect(ui.CheckTimingButton, &QPushButton::clicked, this, &TimingCheckPanel::check);
    connect(ui.SaveTimingCheckButton, &QPushButton::clicked, this, &TimingCheckPanel::save);
}

TimingCheckPanel::~TimingCheckPanel() = default;

void TimingCheckPanel::pageLeft() {
    // A finished check passes through here untouched, so its report stays on the page.
    if (!m_check || !m_check->isRunning())
        return;
    m_check.reset();
    // The save button is not enabled here: m_reportFolder is already the stopped check's, while
    // m_report is still the text from before it.
    ui.CheckTimingButton->setEnabled(true);
    ui.TimingCheckStatusLabel->setText(
        QStringLiteral("The check was stopped when the About page was left."));
}

void TimingCheckPanel::check() {
    // Kept from the start of the check, so that save() writes to the folder that was checked even
    // if the settings change meanwhile.
    m_reportFolder = m_resultsFolder();
    m_check = std::make_unique<TimingCheck>(m_scheduling, m_reportFolder, m_circleColour());
    connect(&*m_check, &TimingCheck::stepStarted, ui.TimingCheckStatusLabel,
            [this](const QString &what) {
                ui.TimingCheckStatusLabel->setText(
                    QStringLiteral("Checking %1 (about 15 s in all)...").arg(what));
            });
    connect(&*m_check, &TimingCheck::finished, this, &TimingCheckPanel::checked);
    ui.CheckTimingButton->setEnabled(false);
    ui.SaveTimingCheckButton->setEnabled(false);
    m_check->start();
}

// Leaves m_check alive, since this can run inside that object's own finished signal; the next
// check() replaces it.
void TimingCheckPanel::checked(const TimingCheckFigures &figures) {
    const std::vector<TimingCheckLine> lines = judgeTimingCheck(figures);
    m_report = timingCheckText(lines, timingCheckHeading(QDateTime::currentDateTime()));
    ui.TimingCheckMemo->setPlainText(m_report);
    ui.TimingCheckMemo->show();
    ui.TimingCheckStatusLabel->setText(timingCheckPassed(lines)
                                           ? QStringLiteral("Checked: sound.")
                                           : QStringLiteral("Checked: see the problems below."));
    ui.CheckTimingButton->setEnabled(true);
    ui.SaveTimingCheckButton->setEnabled(true);
}

// On a thread of its own: the results folder may be a share that stalls.
void TimingCheckPanel::save() {
    ui.SaveTimingCheckButton->setEnabled(false);
    ui.TimingCheckStatusLabel->setText(QStringLiteral("Saving the report..."));
    QPointer<QLabel> status(ui.TimingCheckStatusLabel);
    QPointer<QPushButton> button(ui.SaveTimingCheckButton);
    // The thread gets copies and not the panel itself, which may be destroyed, or given a new
    // report, during the write. The date is the click's, even if the write ends after midnight.
    std::thread([status, button, root = m_reportFolder, text = m_report.toUtf8(),
                 date = QDate::currentDate()] {
        const SavedFile saved = saveTimingCheck(root, text, date);
        // Widgets may be touched only on the application's thread, so the result is queued there
        // through qApp.
        QMetaObject::invokeMethod(qApp, [status, button, saved] {
            if (!status)
                return;
            status->setText(
                saved.outcome.ok()
                    ? QStringLiteral("Saved as %1.").arg(saved.path)
                    : QStringLiteral("The report was not saved: %1.").arg(saved.outcome.reason()));
            // Enabled again only for another try after a failure; a saved report leaves it
            // disabled until the next check.
            if (button && !saved.outcome.ok())
                button->setEnabled(true);
        });
    }).detach();
}
