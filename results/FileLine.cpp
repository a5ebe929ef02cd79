// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/FileLine.h"

#include <QDir>

namespace {

// sub-ann01, ses-1; sub-unassigned with no participant.
QString labelsText(const SeriesLabels &labels) {
    // Kept apart from the text because it decides two things: the label after sub-, and the note
    // at the end. With no participant and session 2 the result is "sub-unassigned, ses-2 (no
    // participant given)".
    const bool given = !labels.participant.isEmpty();
    QString text = QStringLiteral("sub-") + (given ? labels.participant : unassignedParticipant());
    if (!labels.session.isEmpty())
        text += QStringLiteral(", ses-") + labels.session;
    return given ? text : text + QStringLiteral(" (no participant given)");
}

// A line of its own under which labels the next series is filed, or why it cannot be; empty when
// the series being saved has the same ones.
QString nextLabelsLine(const FileLineFacts &facts, bool saving) {
    const RecorderStatus &status = facts.recorder;
    const QString named = labelsText(facts.nextLabels);
    // A clash is told first, whether or not a series has started, because it means the next series
    // cannot be filed under these labels at all. The cases below would promise the opposite.
    if (const std::optional<LabelCaseClash> &clash = facts.labelClash) {
        // The kind picks both the prefix and the field to look at: a session clash with an
        // existing "Pre" reads "ses-Pre" and points to the Session field.
        const bool participant = clash->kind == LabelCaseClash::Kind::Participant;
        return QStringLiteral("\nThe next series cannot be saved as %1: the results folder has "
                              "%2%3, which differs only by case (see the %4 field); its "
                              "measurements would be in the table only.")
            .arg(named, participant ? QStringLiteral("sub-") : QStringLiteral("ses-"),
                 clash->existing,
                 participant ? QStringLiteral("Participant") : QStringLiteral("Session"));
    }
    // Before the first row no labels are in use yet, so there is nothing to compare with and the
    // line is given even without a change.
    if (!status.seriesStarted)
        return QStringLiteral("\nThe series will be filed as %1.").arg(named);
    // Both labels are compared exactly, so a change of case alone also counts as new labels.
    // Without a file for the running series there is none that "keeps its labels", hence the test
    // of saving.
    if (saving && (status.labels.participant != facts.nextLabels.participant ||
                   status.labels.session != facts.nextLabels.session))
        return QStringLiteral("\nThe next series will be filed as %1; this one keeps its labels.")
            .arg(named);
    return {};
}

} // namespace

// Builds the line in two stages: one main sentence from the chain of cases below, then whatever
// remarks apply, in a fixed order. Remarks in parentheses stay on the main sentence's line; those
// about the next series begin with a line break.
QString fileLineText(const FileLineFacts &facts) {
    const RecorderStatus &status = facts.recorder;
    const QString file = QDir::toNativeSeparators(status.filePath);
    // This is the folder for the next series, which can differ from status.folder, where the
    // running one is written.
    const QString folder = QDir::toNativeSeparators(facts.resultsFolder);
    QString text;
    // The order of the cases is their rank. A failed save comes first and hides the others, and a
    // file already in use is named before a refused folder is considered, since that refusal
    // concerns the next series.
    if (!status.rowsOutcome.ok())
        text = QStringLiteral("Saving failed: %1. The table still holds every measurement.")
                   .arg(status.rowsOutcome.reason());
    else if (!facts.autoSave)
        text = file.isEmpty()
                   ? QStringLiteral("Measurements are not saved automatically (see Options).")
                   : QStringLiteral("Measurements are not saved automatically (see Options). The "
                                    "rows recorded before that are in %1")
                         .arg(file);
    else if (!file.isEmpty())
        text = QStringLiteral("Saving each measurement to %1").arg(file);
    else if (!facts.folderOutcome.ok())
        text = QStringLiteral("Measurements cannot be saved in %1: %2. Choose another results "
                              "folder on the Options page; until then the table holds the only "
                              "copy.")
                   .arg(folder, facts.folderOutcome.reason());
    else
        text = QStringLiteral("Each measurement will be saved in %1").arg(folder);
    // An abandoned file is told in one of two ways, vanished or not synced. If it is also the
    // current file, the main sentence may have named it already, so it is called "the file" here.
    const QString abandoned = QDir::toNativeSeparators(status.abandonedFile);
    if (!abandoned.isEmpty() && status.abandonedFileVanished)
        text +=
            QStringLiteral(" (%1 went away: its folder was removed or its disk or share is "
                           "gone%2)")
                .arg(abandoned == file ? QStringLiteral("the file") : abandoned,
                     status.rowsOutcome.ok() ? QStringLiteral("; the whole series was written anew")
                                             : QString());
    else if (!abandoned.isEmpty())
        text += QStringLiteral(" (%1 could not be synced to disk and may have lost rows, so the "
                               "whole series was written anew)")
                    .arg(abandoned);
    // Separate from rowsOutcome: the rows can be on disk while other files of the dataset are not,
    // so this is added to the main sentence instead of replacing it.
    if (!status.datasetOutcome.ok())
        text += QStringLiteral(" (the rows are safe, but the dataset's other files are not all "
                               "written: %1)")
                    .arg(status.datasetOutcome.reason());
    // Under which labels the next series is filed: said before its first row, and when new
    // labels file the next one. Nothing is filed while saving is off or the folder is refused.
    if (facts.autoSave && facts.folderOutcome.ok())
        text += nextLabelsLine(facts, !file.isEmpty());
    // The folder changed during this series, which stays where it began.
    if (status.seriesStarted && status.folder != facts.resultsFolder)
        text += facts.folderOutcome.ok()
                    ? QStringLiteral("\nThe next series will be saved in %1; this one keeps its "
                                     "file.")
                          .arg(folder)
                    : QStringLiteral("\nThe next series cannot be saved in %1: %2.")
                          .arg(folder, facts.folderOutcome.reason());
    return text;
}
