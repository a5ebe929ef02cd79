// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// The results folder is a BIDS dataset of behavioural data: a researcher hands it to R, pandas or
// a repository as it is, and the BIDS validator accepts it.
//
//   dataset_description.json        made when missing, never rewritten
//   README                          made when missing, never rewritten
//   participants.tsv                a row added for each new participant; other columns kept
//   sub-<p>/[ses-<s>/]beh/sub-<p>[_ses-<s>]_task-reactiontime_run-<n>_beh.tsv   one per series
//                                                   ... _beh.json   its sidecar
//
// Files the lab edits (the description, the README, participants.tsv's own columns) are theirs:
// the program adds to them and never takes anything away.

// BIDS labels are letters and digits only (ASCII), at least one.
bool isBidsLabel(const QString &text);

// The participant label of series recorded while the Participant field is empty.
inline QString unassignedParticipant() {
    return QStringLiteral("unassigned");
}

// Whose series it is: the participant (empty for unassignedParticipant()) and the session
// (empty for none), both BIDS labels.
struct SeriesLabels {
    QString participant;
    QString session;
};

// The BIDS task name of every series.
inline QString bidsTaskName() {
    return QStringLiteral("reactiontime");
}

// root/sub-<p>/[ses-<s>/]beh
QString seriesFolder(const QString &root, const SeriesLabels &labels);
// sub-<p>[_ses-<s>]_task-reactiontime_run-<run>: the name of the series' TSV and sidecar before
// "_beh.tsv" and "_beh.json".
QString seriesFileStem(const SeriesLabels &labels, int run);

// Makes the dataset's files at root that are missing (the folder itself included) and gives the
// participant a row in participants.tsv when it has none. Every file is replaced atomically.
// Empty when all is in place; else where and why not. A participants.tsv without a
// participant_id column is left as it is, and said so.
QString prepareDataset(const QString &root, const QString &participant);
