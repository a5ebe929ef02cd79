// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesSession.h"

#include "results/ResultsFolder.h"

#include <QDir>

#include <utility>

SeriesSession::SeriesSession(QString resultsFolder, std::function<SeriesMethods()> methods,
                             QObject *parent)
    : QObject(parent), m_resultsFolder(std::move(resultsFolder)), m_methods(std::move(methods)) {
    // Emitted on the writer's thread: queued to this one.
    connect(&m_writer, &SeriesWriter::statusChanged, this, &SeriesSession::takeWriterStatus);
}

void SeriesSession::record(const RecordedMeasurement &measurement) {
    // How the series is measured, as its first row finds it.
    if (m_series.measurements().isEmpty()) {
        m_seriesMethods = m_methods();
        m_seriesMethods.presentation = summarizePresentation({measurement});
    }
    // To the disk first, on the writer's thread, after any rows recorded while saving was off;
    // the rest is only for reading.
    if (m_autoSave) {
        handOverRows();
        hand(measurement);
    }
    m_series.add(measurement);
}

// The folder and labels count at the series' first saved row.
void SeriesSession::hand(const RecordedMeasurement &measurement) {
    m_writer.append(m_resultsFolder,
                    {.labels = m_nextLabels,
                     .methods = m_seriesMethods,
                     .start = m_series.start(),
                     .folderUse = m_folderUse},
                    measurement);
    ++m_handed;
}

void SeriesSession::handOverRows() {
    const QList<RecordedMeasurement> &rows = m_series.measurements();
    while (m_handed < rows.size())
        hand(rows.at(m_handed));
}

void SeriesSession::complete() {
    end(true);
    m_series.complete();
}

void SeriesSession::startNew(const QDateTime &start) {
    // The series is ended from what the writer has of it, rows or none.
    if (!m_ended) {
        const SeriesMethods now = m_methods();
        m_writer.endSeries({.time = QDateTime::currentDateTime(),
                            .completed = false,
                            .numberOfMeasurements = now.numberOfMeasurements,
                            .schedulingLevel = m_seriesMethods.schedulingLevel,
                            .timing = now.timing,
                            .trialsNotSaved = int(m_series.measurements().size() - m_handed),
                            .presentation = handedPresentation()});
    }
    m_writer.startNewSeries();
    ++m_writerSeries;
    m_ended = false;
    m_handed = 0;
    m_series.clear(start);
}

bool SeriesSession::close() {
    end(false);
    m_writer.startNewSeries();
    ++m_writerSeries;
    m_closed = true;
    // A disk the user has given up on already is not waited for again.
    if (m_diskGivenUp)
        m_writer.abandon();
    return !m_diskGivenUp;
}

void SeriesSession::end(bool completed) {
    if (m_ended || m_series.measurements().isEmpty())
        return;
    m_ended = true;
    const SeriesMethods now = m_methods();
    m_seriesMethods.schedulingLevel = now.schedulingLevel;
    // A file without the rows recorded while saving was off is not the whole series.
    const int notSaved = int(m_series.measurements().size() - m_handed);
    m_writer.endSeries({.time = QDateTime::currentDateTime(),
                        .completed = completed && notSaved == 0,
                        .numberOfMeasurements = now.numberOfMeasurements,
                        .schedulingLevel = now.schedulingLevel,
                        .timing = now.timing,
                        .trialsNotSaved = notSaved,
                        .presentation = handedPresentation()});
}

// The frames of the rows the file holds: the sidecar's figures are the TSV's.
PresentationSummary SeriesSession::handedPresentation() const {
    return summarizePresentation(m_series.measurements().first(m_handed));
}

void SeriesSession::setAutoSave(bool autoSave) {
    m_autoSave = autoSave;
    // Switched on during a series: its rows so far go first, so the file holds the whole series.
    if (m_autoSave && !m_ended)
        handOverRows();
    Q_EMIT stateChanged();
}

void SeriesSession::setNextLabels(const SeriesLabels &labels) {
    m_nextLabels = labels;
    checkNextLabels();
    Q_EMIT stateChanged();
}

void SeriesSession::setResultsFolder(const QString &folder) {
    m_resultsFolder = folder;
    m_folderOutcome = Outcome::done();
    m_folderUse = Outcome::done();
    checkNextLabels();
    Q_EMIT stateChanged();
}

void SeriesSession::refuseResultsFolder(const QString &why) {
    m_folderUse = Outcome::failed(why);
    m_folderOutcome = m_folderUse;
    Q_EMIT stateChanged();
}

void SeriesSession::checkResultsFolder() {
    // Trying would make the folder: a refused one is answered at once, without a disk.
    if (!m_folderUse.ok()) {
        m_folderOutcome = m_folderUse;
        Q_EMIT resultsFolderChecked(m_resultsFolder, m_folderUse.reason());
        Q_EMIT stateChanged();
        return;
    }
    m_folderQuestion.ask([this, folder = m_resultsFolder]() -> std::function<void()> {
        Outcome tried = tryResultsFolder(folder);
        return [this, folder, tried = std::move(tried)] {
            if (folder != m_resultsFolder || !m_folderUse.ok())
                return; // another folder was set meanwhile, and is tried on its own
            m_folderOutcome = tried;
            Q_EMIT resultsFolderChecked(folder, tried.reason());
            Q_EMIT stateChanged();
        };
    });
}

void SeriesSession::checkNextLabels() {
    // What was found for other labels or another folder says nothing of these.
    m_labelClash.reset();
    m_labelQuestion.ask(
        [this, folder = m_resultsFolder, labels = m_nextLabels]() -> std::function<void()> {
            const std::optional<LabelCaseClash> clash = labelCaseClash(folder, labels);
            return [this, folder, labels, clash] {
                if (folder != m_resultsFolder || labels.participant != m_nextLabels.participant ||
                    labels.session != m_nextLabels.session)
                    return;
                m_labelClash = clash;
                Q_EMIT nextLabelsChecked();
                Q_EMIT stateChanged();
            };
        });
}

void SeriesSession::schedulingLevelChanged() {
    if (m_series.measurements().isEmpty() || m_ended)
        return;
    m_seriesMethods.schedulingLevel = m_methods().schedulingLevel;
    Q_EMIT summaryChanged();
}

TimingSummary SeriesSession::timing() const {
    return m_series.measurements().isEmpty() ? TimingSummary{} : m_methods().timing;
}

QString SeriesSession::schedulingLevel() const {
    return m_series.measurements().isEmpty() ? QString() : m_seriesMethods.schedulingLevel;
}

FileLineFacts SeriesSession::state() const {
    return {.recorder = m_status,
            .autoSave = m_autoSave,
            .resultsFolder = m_resultsFolder,
            .folderOutcome = m_folderOutcome,
            .nextLabels = m_nextLabels,
            .labelClash = m_labelClash};
}

int SeriesSession::rowsOnDisk() const {
    // The writer's word on the series before is none on this one.
    return m_status.series == m_writerSeries ? m_status.savedRows : 0;
}

void SeriesSession::checkFileIsThere() {
    m_writer.checkFileIsThere();
}

bool SeriesSession::finishWriting(std::chrono::milliseconds timeout) {
    const bool done = m_writer.waitUntilDone(timeout);
    takeWriterStatus();
    return done;
}

bool SeriesSession::waitForDisk(std::chrono::milliseconds timeout) {
    m_diskGivenUp = !finishWriting(timeout);
    // The window goes without the rest: what is pending is left to the writer's thread.
    if (m_diskGivenUp && m_closed)
        m_writer.abandon();
    return !m_diskGivenUp;
}

QString SeriesSession::waitingText() const {
    const QString folder = m_status.folder.isEmpty() ? m_resultsFolder : m_status.folder;
    return QStringLiteral("Waiting for the disk: measurements are still being written to %1.")
        .arg(QDir::toNativeSeparators(folder));
}

std::optional<QString> SeriesSession::unsavedQuestion(Dropping dropping) const {
    const bool everyRow = !m_autoSave || rowsOnDisk() == m_series.measurements().size();
    if (!m_diskGivenUp && m_status.allRowsSaved && everyRow)
        return std::nullopt;
    const QString reason =
        m_diskGivenUp ? QStringLiteral("the disk has not answered; the last rows are still "
                                       "waiting to be written to %1")
                            .arg(QDir::toNativeSeparators(m_status.folder))
        : !m_status.rowsOutcome.ok() ? m_status.rowsOutcome.reason()
        : m_status.allRowsSaved      ? QStringLiteral("saving was off when some were recorded")
                                     : QStringLiteral("they could not be saved");
    const QString fate = dropping == Dropping::NewMeasurement
                             ? QStringLiteral("is emptied by the new measurement")
                             : QStringLiteral("is lost when the window closes");
    return QStringLiteral("Measurements of this series are not saved on disk (%1). The table "
                          "holds the only copy and %2.")
        .arg(reason, fate);
}

void SeriesSession::takeWriterStatus() {
    m_status = m_writer.status();
    // A file made in the chosen folder: it can be written now.
    if (m_status.rowsOutcome.ok() && !m_status.filePath.isEmpty() &&
        m_status.folder == m_resultsFolder)
        m_folderOutcome = Outcome::done();
    Q_EMIT stateChanged();
}
