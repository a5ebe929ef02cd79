#pragma once

#include "experiment/RecordedMeasurement.h"
#include "results/SeriesRecorder.h"

#include <QList>
#include <QObject>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class ReactionTimePlot;
class ResultsTable;

// What the Data page adds to the table so that a researcher can keep and read a series: each
// measurement saved to disk as it is recorded, a line saying where (or why saving failed),
// "Save data..." for a copy anywhere, a live summary and a plot beside the table, and the
// anticipations marked. None of it changes what the table, the clipboard or the settings hold.
class ResultsPanel : public QObject {
    Q_OBJECT

public:
    // autoSave tells, at each measurement, whether it is to be saved to resultsFolder.
    ResultsPanel(QWidget *dataPage, const QString &resultsFolder, const QString &decimalSeparator,
                 std::function<bool()> autoSave, QObject *parent = nullptr);

    // After the engine has written the row into the table.
    void measurementRecorded(const RecordedMeasurement &measurement, ResultsTable &table);
    // "Start new measurement": the next measurement opens a new file.
    void seriesRestarted();
    // The saving switch changed: the file line says what happens now.
    void autoSaveChanged();
    // Before the series is dropped (new measurement, closing): true when every row is safe on
    // disk, or the user has saved the rows elsewhere or chosen to discard them; false to cancel.
    bool mayDiscardSeries();

    const QList<RecordedMeasurement> &measurements() const { return m_measurements; }
    QPushButton *saveDataButton() const { return m_saveDataButton; }
    QLabel *fileLine() const { return m_fileLine; }
    QLabel *summary() const { return m_summary; }
    ReactionTimePlot *plot() const { return m_plot; }

    // "Save data...": the series as CSV, written whole or not at all. Returns the error, if any.
    // The file the series is being saved to row by row is refused: replacing it would leave the
    // recorder writing the rows still to come into a file that no longer has a name.
    QString saveDataTo(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True when the series was saved.
    bool chooseFileAndSave();
    void layOut();
    void showSummary();
    void showFileLine();

    QWidget *m_page;
    QString m_resultsFolder;
    QString m_decimalSeparator;
    std::function<bool()> m_autoSave;
    SeriesRecorder m_recorder;
    QList<RecordedMeasurement> m_measurements;

    QPushButton *m_saveDataButton;
    QLabel *m_summary;
    ReactionTimePlot *m_plot;
    QLabel *m_fileLine;
};
