// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// The results folder is a BIDS dataset of behavioural data: a researcher hands it to R, pandas or
// a repository as it is, and the BIDS validator accepts it.
//
//   dataset_description.json        made when missing, never rewritten
//   README                          made when missing, never rewritten
//   participants.tsv                a row added for each new participant; other columns kept
//   sub-<p>/[ses-<s>/]beh/sub-<p>[_ses-<s>]_task-reactiontime_run-<n>_beh.tsv   one per series
//                                                   ... _beh.json   its sidecar
//   code/timing-check-<date>[-<n>].txt   a report of the timing check of a station, one per check
//   .bidsignore                          lists the reports for the validator, the lab's lines kept
//
// Files the lab edits (the description, the README, participants.tsv's own columns) are theirs:
// the program adds to them and never takes anything away.
//
// Several stations may record into one dataset at once (one study folder on a share): the shared
// files are changed under a lock, a series' run number is taken by creating its file exclusively,
// and what is made inside the dataset has the group access of its root folder (accessInside).
// Everything inside the dataset is opened from its root without following links (DatasetFolder):
// a link where one of its files or folders belongs is refused by name and left as it is.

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
// sub-<p>/[ses-<s>/]beh, from the dataset's root.
QString seriesFolderInDataset(const SeriesLabels &labels);
// sub-<p>[_ses-<s>]_task-reactiontime_run-<run>: the name of the series' TSV and sidecar before
// "_beh.tsv" and "_beh.json".
QString seriesFileStem(const SeriesLabels &labels, int run);

// The lock file in the dataset's root that every station holds while it changes the shared files.
// A dot-file: the BIDS validator passes it over.
inline QString datasetLockName() {
    return QStringLiteral(".quillon.lock");
}

// How long a change of the dataset's shared files waits for the lock while another station holds
// it: a station that keeps it (stopped, or its share gone) must not hold the others' files back
// for ever.
struct LockWait {
    std::chrono::milliseconds patience = std::chrono::seconds(3);
    // Asked at each refusal of the lock, the first included; false stops waiting (FileLock.h).
    std::function<bool()> stillWaiting;
};

// What is said while participants.tsv waits for the lock another station holds on the dataset at
// root.
QString participantsWaitForLock(const QString &root);

// Makes the dataset's files at root that are missing (the folder itself included, the user's
// alone when new) and gives the participant a row in participants.tsv when it has none; the
// table under the dataset's lock, waited for as wait says. Every file is replaced atomically and
// gets the group access of root. Done when all is in place; else failed with where and why not,
// for each file that is not (participantsWaitForLock() when the lock stayed with another). A
// participants.tsv that a new row would not line up with (no participant_id column, rows of
// unequal length, quoted ids, lines ended by CR alone) or that the row would take past 16 MiB is
// left as it is, and said so; so is a row that is not there when the file is read back.
Outcome prepareDataset(const QString &root, const QString &participant, const LockWait &wait = {});

// A file saved into the dataset: done with its path, or failed with where and why (and the path
// when the file itself was saved but something around it was not).
struct SavedFile {
    Outcome outcome = Outcome::done();
    QString path;
};

// The line in .bidsignore that lists every timing check's report.
inline QString timingCheckIgnoreLine() {
    return QStringLiteral("code/timing-check-*.txt");
}

// Saves text as code/timing-check-<date>.txt (yyyy-mm-dd) in the dataset at root, or as
// ...-2.txt, -3, ... when that day's name is taken: the report is created exclusively, so a check
// is never overwritten, not even by another station saving at the same moment. The dataset's
// missing files are made as prepareDataset makes them (participants.tsv with its header alone),
// and .bidsignore gets timingCheckIgnoreLine() once, after the lines the lab keeps there; all
// under the dataset's lock, with the group access of root. Without the lock the report is still
// saved (nothing can overwrite it), and so are the files prepareDataset also makes without it;
// participants.tsv and .bidsignore are left as they are, and said so.
SavedFile saveTimingCheck(const QString &root, const QByteArray &text, const QDate &date);

// A label of the dataset that differs from one of a series' labels only by case.
struct LabelCaseClash {
    enum class Kind { Participant, Session };
    Kind kind;
    QString existing; // as the dataset has it, without "sub-" or "ses-"
};

// The participant label in the dataset at root (its sub-* folders and participants.tsv's ids)
// or, else, the session label of that participant (its ses-* folders) that differs from labels'
// only by case ("Ann" for "ann"); nothing when there is none, or no dataset. Labels that differ
// only by case share one folder on file systems that ignore case (exFAT, SMB shares), which
// mixes two participants' files.
std::optional<LabelCaseClash> labelCaseClash(const QString &root, const SeriesLabels &labels);
