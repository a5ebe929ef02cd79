#pragma once

#include "experiment/RecordedMeasurement.h"
#include "results/ResultsTable.h"
#include "results/SeriesRecorder.h"

#include <QObject>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;
class ReactionTimePlot;
class Series;

// The Data page's view of the series: each measurement written into the table (anticipations
// marked) and saved to disk as it is recorded, a line saying where (or why saving failed),
// "Save data..." for a copy anywhere, and a live summary and a plot beside the table. It reads
// the series and follows its changes; it never changes the series itself.
class ResultsPanel : public QObject {
    Q_OBJECT

public:
    // autoSave tells, at each measurement, whether it is to be saved to resultsFolder.
    ResultsPanel(const Series &series, QWidget *dataPage, ResultsTable table,
                 const QString &resultsFolder, const QString &decimalSeparator,
                 std::function<bool()> autoSave, QObject *parent = nullptr);

    // The saving switch changed: the file line says what happens now.
    void autoSaveChanged();
    // Before the series is dropped (new measurement, closing): true when every row is safe on
    // disk, or the user has saved the rows elsewhere or chosen to discard them; false to cancel.
    enum class Dropping { NewMeasurement, Closing };
    bool mayDiscardSeries(Dropping dropping);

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
    // The series' changes: the new row in the table and on disk, or the table emptied and the
    // next measurement going to a new file.
    void showMeasurement(const RecordedMeasurement &measurement);
    void showNewSeries();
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
    SeriesRecorder m_recorder;

    QPushButton *m_saveDataButton;
    QLabel *m_summary;
    ReactionTimePlot *m_plot;
    QLabel *m_fileLine;
};
