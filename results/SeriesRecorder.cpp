// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesRecorder.h"

#include "results/ResultsFormat.h"
#include "storage/DatasetFolder.h"
#include "storage/OpenFile.h"
#include "storage/SafeFile.h"

#include <QByteArrayView>
#include <QDir>

#include <optional>
#include <utility>

SeriesRecorder::SeriesRecorder(QString folder, std::function<SeriesSetup()> describeSeries,
                               std::function<QDateTime()> clock, LockWait lockWait)
    : m_folder(std::move(folder)), m_describeSeries(std::move(describeSeries)),
      m_clock(std::move(clock)), m_lockWait(std::move(lockWait)) {}

SeriesRecorder::~SeriesRecorder() {
    startNewSeries();
}

Outcome SeriesRecorder::append(const RecordedMeasurement &row) {
    const bool firstRow = !m_seriesStarted;
    if (firstRow)
        beginSeries();
    m_series += resultsRow(ResultsFormat::Tsv, row);
    ++m_rows;
    const bool rowsWereFailing = !m_rowsOutcome.ok();
    writePending();
    if (!m_rowsOutcome.ok())
        return m_rowsOutcome;
    // What a full disk kept from the dataset's other files gets another try once rows fit
    // again; a problem that stays (a lab's participants.tsv without its id column) costs no
    // more than a try per series.
    if (rowsWereFailing && !datasetOutcome().ok()) {
        writeDatasetFilesAgain();
    } else {
        // The shared files once a new file holds its rows, which need no lock; with each row
        // while another station keeps the lock.
        if (m_sharedFilesDue || m_sharedFilesWaitForLock)
            prepareSharedFiles();
        // A given-up run's note that its own series could not write is tried with each new
        // series.
        if (firstRow)
            noteAbandonedRun();
    }
    // A sidecar found swapped for a link meanwhile has the series written anew, which can fail.
    return m_rowsOutcome;
}

void SeriesRecorder::beginSeries() {
    m_seriesStarted = true;
    m_setup = m_describeSeries();
    m_rows = 0;
    m_end = SeriesEnd();
    m_finalSidecarWritten = false;
    m_series = resultsHeader(ResultsFormat::Tsv);
    m_sharedFilesDue = false;
    m_sharedFilesWaitForLock = false;
    m_sharedFilesOutcome = Outcome::done();
    m_sidecarOutcome = Outcome::done();
    // A given-up run of the last series whose note could not be written yet keeps its claim on
    // the note: it is tried again below, and said until written.
    if (m_abandonedSidecar.isEmpty()) {
        m_abandonedFile.clear();
        m_abandonedVanished = false;
        m_abandonedNoteOutcome = Outcome::done();
    }
}

void SeriesRecorder::endSeries(const SeriesEnd &end) {
    if (!m_seriesStarted || m_end.time.isValid())
        return;
    m_end = end;
    if (!m_end.time.isValid())
        m_end.time = m_clock();
    if (!end.schedulingLevel.isEmpty())
        m_setup.methods.schedulingLevel = end.schedulingLevel;
    m_setup.methods.timing = end.timing;
    m_setup.methods.presentation = end.presentation;
    checkFileIsThere();
    finishSeries();
}

void SeriesRecorder::checkFileIsThere() {
    if (m_fd >= 0) {
        if (Outcome there = fileStillAtPath(); !there.ok()) {
            m_rowsOutcome = std::move(there);
            abandonFile(true);
        }
    }
    if (!allRowsSaved())
        writePending();
}

void SeriesRecorder::startNewSeries() {
    // A last try for rows a failure held back (or a file gone since the last row); if it fails
    // too, rowsOutcome() keeps saying so.
    checkFileIsThere();
    if (m_seriesStarted)
        finishSeries();
    closeFile();
    m_seriesStarted = false;
    m_series.clear();
}

// The sidecar's last word: when the series ended and whether it has every measurement. Tried
// again when the series is left if it failed (a full disk) or the file came only later.
void SeriesRecorder::finishSeries() {
    if (!m_end.time.isValid()) {
        m_end.time = m_clock();
        m_end.numberOfMeasurements = m_setup.methods.numberOfMeasurements;
    }
    if (!m_sharedFilesOutcome.ok() || m_sharedFilesDue)
        prepareSharedFiles();
    if (!m_finalSidecarWritten && !m_sidecar.isEmpty())
        updateSidecarOrWriteAnew();
    noteAbandonedRun();
}

// The series' own sidecar as the series stands; once written after the series ended, it is its
// last word.
void SeriesRecorder::updateSidecar() {
    m_sidecarOutcome = writeSidecar(m_sidecar, {});
    if (m_end.time.isValid())
        m_finalSidecarWritten = m_sidecarOutcome.ok();
}

// While the lock is waited for, datasetOutcome() says so, for whoever stillWaiting tells.
void SeriesRecorder::prepareSharedFiles() {
    const QString waiting = participantsWaitForLock(m_folder);
    const LockWait wait{.patience = m_lockWait.patience, .stillWaiting = [this, &waiting] {
                            m_sharedFilesOutcome = Outcome::failed(waiting);
                            return !m_lockWait.stillWaiting || m_lockWait.stillWaiting();
                        }};
    m_sharedFilesOutcome = prepareDataset(m_folder, m_setup.labels.participant, wait);
    m_sharedFilesDue = false;
    m_sharedFilesWaitForLock = m_sharedFilesOutcome.reason().contains(waiting);
}

// A link put in the sidecar's place (by anyone who may write a shared study folder) leaves the
// run without a sidecar that can be written: the series is written anew to a fresh run, as when
// its file goes away, and the link is left and told.
void SeriesRecorder::updateSidecarOrWriteAnew() {
    updateSidecar();
    const qsizetype slash = m_sidecar.lastIndexOf(QLatin1Char('/'));
    if (m_sidecarOutcome.ok() || runFolder(m_sidecar.left(slash)).entry(m_sidecar.mid(slash + 1)) !=
                                     DatasetFolder::Entry::Link)
        return;
    Outcome refused = m_sidecarOutcome;
    abandonFile(true);
    writePending();
    m_abandonedNoteOutcome = std::move(refused);
}

void SeriesRecorder::writeDatasetFilesAgain() {
    prepareSharedFiles();
    noteAbandonedRun();
    if (!m_sidecar.isEmpty() && !m_sidecarOutcome.ok())
        updateSidecarOrWriteAnew();
}

// A run given up after a failed sync must say so in its sidecar, or it reads as a series cut
// short: tried until it is written.
void SeriesRecorder::noteAbandonedRun() {
    if (m_abandonedSidecar.isEmpty())
        return;
    m_abandonedNoteOutcome =
        writeSidecar(m_abandonedSidecar,
                     QStringLiteral("The disk reported a failed write to this file, which may "
                                    "have lost rows: do not analyse it. The whole series was "
                                    "written again to the next run."));
    if (m_abandonedNoteOutcome.ok())
        m_abandonedSidecar.clear(); // noted
}

Outcome SeriesRecorder::writeSidecar(const QString &sidecar, QString note) {
    const bool ended = m_end.time.isValid();
    if (ended && !allRowsSaved() && note.isEmpty())
        note = QStringLiteral("Not every recorded trial could be saved to the TSV file (%1).")
                   .arg(m_rowsOutcome.reason());
    else if (ended && m_end.trialsNotSaved > 0 && note.isEmpty())
        note = QStringLiteral("Saving was switched off during the series: %1 of its recorded "
                              "trials, the last ones, are not in the TSV file.")
                   .arg(m_end.trialsNotSaved);
    const SeriesProgress progress{
        .start = m_setup.start,
        .end = m_end.time,
        .recordedTrials = m_rows,
        .completed = ended && m_end.completed,
        .numberOfMeasurements =
            ended ? m_end.numberOfMeasurements : m_setup.methods.numberOfMeasurements,
        .note = note,
    };
    const qsizetype slash = sidecar.lastIndexOf(QLatin1Char('/'));
    const DatasetFolder folder = runFolder(sidecar.left(slash));
    return folder.isOpen() ? folder.replaceFile(sidecar.mid(slash + 1),
                                                seriesSidecar(m_setup.methods, progress), m_access)
                           : folder.outcome();
}

// A folder of the dataset, opened anew from its root each time, never through a link: one that
// was moved away or swapped for a link since is not the series' folder any more.
DatasetFolder SeriesRecorder::runFolder(const QString &relative) const {
    return DatasetFolder::openRoot(m_folder).openFolders(relative, m_access, false);
}

Outcome SeriesRecorder::datasetOutcome() const {
    return Outcome::all({m_sharedFilesOutcome, m_sidecarOutcome, m_abandonedNoteOutcome});
}

int SeriesRecorder::savedRows() const {
    // Whole rows after the header line.
    return int(qMax(qsizetype(0), QByteArrayView(m_series).first(m_synced).count('\n') - 1));
}

// Keeps in m_rowsOutcome whether every row is safe now.
void SeriesRecorder::writePending() {
    // Once more after a failed sync, into a fresh file, so the rows are safe before append
    // returns; not more, so a disk that fails every sync does not get a file per try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (m_fd < 0) {
            if (Outcome created = createFile(); !created.ok()) {
                m_rowsOutcome = std::move(created);
                return;
            }
        }
        Outcome written = writeRest();
        // After a short write too: the whole rows that went in are made safe. A file that lost
        // its name took them nowhere.
        const Outcome synced = syncWritten();
        const Outcome there = synced.ok() ? fileStillAtPath() : Outcome::done();
        if (!synced.ok() || !there.ok()) {
            m_rowsOutcome = synced.ok() ? there : synced;
            abandonFile(synced.ok());
            continue;
        }
        m_rowsOutcome = std::move(written);
        return;
    }
}

Outcome SeriesRecorder::writeRest() {
    while (m_written < m_series.size()) {
        const Result<qint64> written =
            writeOpenFileAt(m_fd, m_filePath, m_series.constData() + m_written,
                            m_series.size() - m_written, m_written);
        if (!written.ok()) {
            const Outcome cut = cutToWholeRows();
            return cut.ok()
                       ? written.outcome()
                       : Outcome::failed(
                             written.reason() +
                             QStringLiteral(" (its last row is cut short: %1)").arg(cut.reason()));
        }
        m_written += written.value();
    }
    return Outcome::done();
}

// A row the disk took only part of ("222,1") would read as a real time: it goes, and is written
// whole with the rest later. When it cannot go, the system's words say why.
Outcome SeriesRecorder::cutToWholeRows() {
    const qint64 whole = QByteArrayView(m_series).first(m_written).lastIndexOf('\n') + 1;
    if (whole == m_written)
        return Outcome::done();
    // The part stays; the next write goes on right after it and makes the row whole.
    Outcome cut = truncateOpenFile(m_fd, whole);
    if (cut.ok())
        m_written = whole;
    return cut;
}

Outcome SeriesRecorder::syncWritten() {
    if (m_synced == m_written)
        return Outcome::done();
    Outcome synced = syncOpenFile(m_fd, m_filePath);
    if (synced.ok())
        m_synced = m_written;
    return synced;
}

Outcome SeriesRecorder::fileStillAtPath() {
    if (runFolder(m_runFolder).holdsOpenFile(m_fd, m_fileName))
        return Outcome::done();
    return Outcome::failed(fileWentAway(m_filePath));
}

Outcome SeriesRecorder::createFile() {
    if (!m_setup.folderUse.ok())
        return m_setup.folderUse;
    if (m_folder.isEmpty())
        return Outcome::failed(QStringLiteral("no results folder"));
    // On a disk that does not tell case apart, "ann" would go into the folder of "Ann".
    if (const std::optional<LabelCaseClash> clash = labelCaseClash(m_folder, m_setup.labels)) {
        const bool participant = clash->kind == LabelCaseClash::Kind::Participant;
        return Outcome::failed(
            QStringLiteral("the dataset %1 has the %2 \"%3\", which differs from \"%4\" "
                           "only by case (the two would share one folder on some disks)")
                .arg(QDir::toNativeSeparators(m_folder),
                     participant ? QStringLiteral("participant") : QStringLiteral("session"),
                     clash->existing,
                     participant ? m_setup.labels.participant : m_setup.labels.session));
    }
    // What is made in a study folder a lab shares with a group can be written by the group.
    m_access = accessInside(m_folder);
    if (Outcome made = createPrivateFolders(m_folder); !made.ok())
        return made;
    const QString relative = seriesFolderInDataset(m_setup.labels);
    const DatasetFolder folder =
        DatasetFolder::openRoot(m_folder).openFolders(relative, m_access, true);
    if (!folder.isOpen())
        return folder.outcome();
    folder.removeLeftovers();
    return createRun(folder, relative);
}

Outcome SeriesRecorder::createRun(const DatasetFolder &folder, const QString &relative) {
    // The header is in the file from the moment it has its name: a crash never leaves an empty
    // one, which no reader takes for a table.
    const QByteArray header = resultsHeader(ResultsFormat::Tsv);
    // More runs than any study records of one participant in one session.
    constexpr int maxRun = 9999;
    for (int run = 1; run <= maxRun; ++run) {
        const QString stem = seriesFileStem(m_setup.labels, run);
        const QString name = stem + QStringLiteral("_beh.tsv");
        const QString sidecar = stem + QStringLiteral("_beh.json");
        // A sidecar without its TSV still belongs to a run someone made.
        if (folder.entry(sidecar) != DatasetFolder::Entry::Missing)
            continue;
        const Result<std::optional<int>> made = folder.createFileWith(name, header, m_access);
        if (made.ok() && made.value()) {
            m_fd = *made.value();
            m_runFolder = relative;
            m_fileName = name;
            m_filePath = folder.filePath(name);
            m_sidecar = relative + QLatin1Char('/') + sidecar;
            m_written = header.size();
            m_synced = header.size();
            // The dataset folder may be new too (made again after it went away).
            m_sharedFilesDue = true;
            // The series may have ended before its file could be made.
            updateSidecar();
            return Outcome::done();
        }
        // Taken; or so when Windows says "access denied", not "exists", for a folder of that name.
        if (!made.ok() && folder.entry(name) == DatasetFolder::Entry::Missing)
            return made.outcome();
    }
    return Outcome::failed(QStringLiteral("cannot create a file in %1: runs 1 to %2 are taken")
                               .arg(QDir::toNativeSeparators(folder.path()))
                               .arg(maxRun));
}

// The user's data stays where it is; the series is written anew from memory.
void SeriesRecorder::abandonFile(bool vanished) {
    m_abandonedFile = m_filePath;
    m_abandonedVanished = vanished;
    // A file that went away has no sidecar left to take a note; writing one would make a run
    // of a sidecar alone.
    if (m_abandonedVanished) {
        m_abandonedSidecar.clear();
        m_abandonedNoteOutcome = Outcome::done();
    } else {
        m_abandonedSidecar = m_sidecar;
        noteAbandonedRun();
    }
    closeFile();
}

void SeriesRecorder::closeFile() {
    // Every row in it was synced, or is written anew: a close that fails loses nothing.
    if (m_fd >= 0)
        static_cast<void>(closeOpenFile(m_fd, m_filePath));
    m_fd = -1;
    m_filePath.clear();
    m_runFolder.clear();
    m_fileName.clear();
    m_sidecar.clear();
    m_written = 0;
    m_synced = 0;
}
