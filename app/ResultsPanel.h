// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "experiment/RecordedMeasurement.h"
#include "results/BidsDataset.h"
#include "results/SeriesSession.h"

#include <QObject>

#include <chrono>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;
class ReactionTimePlot;
class SeriesTableModel;

// The Data page's view of the series session: each measurement shown in the table
// (anticipations marked, and greyed until it is on disk) as it is recorded, a line saying where it
// is saved (or why saving failed), "Save data..." for a copy anywhere, and a live summary and a
// plot beside the table. It follows the session's changes; the series itself is the session's.
//
// Whose series it is comes from the Participant and Session fields: BIDS labels (letters and
// digits), empty at start, never kept across restarts. What they hold when a series' first row
// is recorded files that series; a change during a series applies to the next one. Input that
// is not a label is taken without what a label cannot hold ("Jörg" as "Joerg"), with a message
// that names each change; when nothing of it can be taken the field keeps its last label. A label
// the dataset has in another case is marked in its field and named as soon as the session's check
// answers; the series is then saved nowhere rather than under another label.
//
// The results folder can change at any time; a series is never split across folders: the series
// in progress keeps its file, and the change applies from the next series' first row.
//
// The disk work is the session's writer's, on a thread of its own; what the disk said comes back
// and the file line shows it. Before a series is dropped (a new measurement, closing) the session
// waits for every row handed over, while this page tells the user the disk keeps them waiting,
// and asks what the session finds to ask.
class ResultsPanel : public QObject {
    Q_OBJECT

public:
    // Shows what session holds already, and follows it; table shows rowsShown rows at least.
    ResultsPanel(SeriesSession &session, QWidget *dataPage, QTableView *table, int rowsShown,
                 const QString &decimalSeparator, QObject *parent = nullptr);
    // Before the series is dropped (new measurement, closing): true when the session finds every
    // row safe on disk, or the user has saved the rows elsewhere or chosen to discard them; false
    // to cancel.
    bool mayDiscardSeries(SeriesSession::Dropping dropping);
    // The window closes: the series ends as it stands, and its last word reaches the disk (or
    // the user stops waiting for a disk that does not answer).
    void closeSeries();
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
    // The series' rows, as the table shows them and the clipboard takes them.
    const SeriesTableModel &rows() const { return *m_rows; }

    // "Save data...": the series as CSV, or as TSV for a name ending in ".tsv", written whole or
    // not at all. The dialog starts in the folder last saved to, else the user's documents.
    // The file the series is being saved to row by row is refused: replacing it would leave the
    // recorder writing the rows still to come into a file that no longer has a name. So is any
    // place in a results dataset, which a file it does not name makes invalid.
    Outcome saveDataTo(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The series' changes: a new row, or the series emptied; the table follows by itself.
    void showSeriesChange();
    // Waits for every row handed over, telling the user while the disk is slow; false when the
    // user stopped waiting.
    bool waitForDisk();
    // A label field was edited: kept when it is a label (or empty), else taken without what a
    // label cannot hold (umlauts spelled out, accents dropped) and said so, or put back and said
    // why.
    void takeLabel(QLineEdit *field, const QString &fieldName);
    // What the field's label clashes with in the dataset, as the session last found; empty for
    // nothing.
    QString caseClashText(QLineEdit *field, const QString &fieldName) const;
    // The refusal while the field is being typed in, and each field's case clash, which also marks
    // the field.
    void showLabelMessage();
    // The label the field stands for, in labels.
    QString &labelOf(QLineEdit *field, SeriesLabels &labels) const;
    // True when the series was saved.
    bool chooseFileAndSave();
    // The results dataset path is in, the series' own or the next one's; empty for none.
    QString datasetHolding(const QString &path) const;
    // Where "Save data..." starts.
    QString saveFolder() const;
    void layOut();
    void showSummary();
    void showFileLine();

    SeriesSession &m_session;
    QWidget *m_page;
    SeriesTableModel *m_rows;
    QString m_decimalSeparator;
    QString m_lastSaveFolder; // where "Save data..." last saved
    QString m_refusal;        // of the text last typed, until the field is left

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
