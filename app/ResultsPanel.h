// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "app/ResultsTable.h"
#include "experiment/RecordedMeasurement.h"
#include "results/SeriesRecorder.h"
#include "results/SeriesWriter.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class ReactionTimePlot;
class Series;

// The Data page's view of the series: each measurement written into the table (anticipations
// marked) and saved to disk as it is recorded, a line saying where (or why saving failed),
// "Save data..." for a copy anywhere, and a live summary and a plot beside the table. It reads
// the series and follows its changes; it never changes the series itself.
//
// Whose series it is comes from the Participant and Session fields: BIDS labels (letters and
// digits), empty at start, never kept across restarts. What they hold when a series' first row
// is recorded files that series; a change during a series applies to the next one. Input that
// is not a label is refused with a message, and the field keeps its last label.
//
// The results folder can change at any time; a series is never split across folders: the series
// in progress keeps its file, and the change applies from the next series' first row.
//
// The disk work is the SeriesWriter's, on a thread of its own: the window's thread hands each row
// over and goes on; what the disk said comes back and the file line shows it. Before a series is
// dropped (a new measurement, closing) every row handed over is waited for, and the user is told
// while the disk keeps them waiting.
class ResultsPanel : public QObject {
    Q_OBJECT

public:
    // autoSave tells, at each measurement, whether it is to be saved to resultsFolder; methods
    // gives, at each series' first row, how the series is measured, for its sidecar.
    ResultsPanel(const Series &series, QWidget *dataPage, ResultsTable table,
                 const QString &resultsFolder, const QString &decimalSeparator,
                 std::function<bool()> autoSave, std::function<SeriesMethods()> methods,
                 QObject *parent = nullptr);

    // The saving switch changed: the file line says what happens now.
    void autoSaveChanged();

    // The folder the next series goes to (and "Save data..." opens in). A problem found before
    // for another folder is forgotten.
    void setResultsFolder(const QString &folder);
    QString resultsFolder() const { return m_resultsFolder; }
    // Tries whether a results file can be created in that folder now (see resultsFolderProblem)
    // and returns why not, or an empty text; the file line says it until a row is saved there or
    // another folder is set.
    QString checkResultsFolder();
    // Before the series is dropped (new measurement, closing): true when every row is safe on
    // disk, or the user has saved the rows elsewhere or chosen to discard them; false to cancel.
    enum class Dropping { NewMeasurement, Closing };
    bool mayDiscardSeries(Dropping dropping);
    // The window closes: the series ends as it stands, and its last word reaches the disk (or
    // the user stops waiting for a disk that does not answer).
    void closeSeries();
    // The priority the measurements run at changed: the summary names the lowest held.
    void schedulingLevelChanged();
    // Until every row handed over is written (or timeout): the file line then says how it went.
    // For tests and benchmarks that look at the disk; the program itself never waits but to
    // drop a series.
    bool finishWriting(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    QPushButton *saveDataButton() const { return m_saveDataButton; }
    QLineEdit *participantField() const { return m_participantField; }
    QLineEdit *sessionField() const { return m_sessionField; }
    QLabel *labelMessage() const { return m_labelMessage; }
    QLabel *fileLine() const { return m_fileLine; }
    QLabel *summary() const { return m_summary; }
    ReactionTimePlot *plot() const { return m_plot; }

    // "Save data...": the series as CSV, or as TSV for a name ending in ".tsv", written whole or
    // not at all. Returns the error, if any.
    // The file the series is being saved to row by row is refused: replacing it would leave the
    // recorder writing the rows still to come into a file that no longer has a name.
    QString saveDataTo(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The series' changes: the new row in the table and on disk, or the table emptied and the
    // next measurement going to a new file.
    void showMeasurement(const RecordedMeasurement &measurement);
    void showNewSeries();
    // The series is over, completed by the trial engine or left: the writer is told how.
    void endSeries(bool completed);
    // The writer finished a step: its outcome on the file line.
    void takeWriterStatus();
    // Waits for every row handed over, telling the user when the disk is slow; false when the
    // user stopped waiting.
    bool waitForDisk();
    // A label field was edited: kept when it is a label (or empty), else put back and said why.
    void takeLabel(QLineEdit *field, QString *label, const QString &fieldName);
    // The field was left holding a label that differs only by case from one in the dataset:
    // refused, and the dataset's named.
    void refuseCaseClash(QLineEdit *field, QString *label, const QString &fieldName);
    SeriesSetup describeSeries() const;
    // True when the series was saved.
    bool chooseFileAndSave();
    void layOut();
    void showSummary();
    void showFileLine();

    const Series &m_series;
    QWidget *m_page;
    ResultsTable m_table;
    QString m_resultsFolder;
    QString m_decimalSeparator;
    std::function<bool()> m_autoSave;
    std::function<SeriesMethods()> m_methods;
    SeriesLabels m_labels;         // the fields' labels, for the next series' first row
    SeriesMethods m_seriesMethods; // asked at the series' first row
    bool m_seriesEnded = false;    // the writer has been told how this series ended
    QString m_folderProblem;       // why m_resultsFolder cannot be written, when tried
    SeriesWriter m_writer;
    RecorderStatus m_status;    // what the writer said last
    bool m_diskStalled = false; // the user stopped waiting for the disk

    QPushButton *m_saveDataButton;
    QLabel *m_participantCaption;
    QLineEdit *m_participantField;
    QLabel *m_sessionCaption;
    QLineEdit *m_sessionField;
    QLabel *m_labelMessage;
    QLabel *m_summary;
    ReactionTimePlot *m_plot;
    QLabel *m_fileLine;
};
