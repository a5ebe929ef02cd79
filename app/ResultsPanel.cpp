// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ResultsPanel.h"

#include "app/ReactionTimePlot.h"
#include "results/BidsDataset.h"
#include "results/FileLine.h"
#include "results/ResultsFolder.h"
#include "results/ResultsFormat.h"
#include "results/Series.h"
#include "results/SeriesSummary.h"
#include "storage/SafeFile.h"

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace {
// Beside the table, which sits at 8, 56 and is 248 wide.
constexpr int besideTable = 272;
constexpr int top = 56;
constexpr int margin = 8;
// The label fields follow the buttons' row: "Save data..." ends at 536.
constexpr int labelsLeft = 552;
constexpr int buttonRowTop = 16;
constexpr int buttonRowHeight = 33;
constexpr int labelFieldWidth = 110;
// Long enough for any study's labels, short enough for a file name.
constexpr int maxLabelLength = 32;
} // namespace

ResultsPanel::ResultsPanel(const Series &series, QWidget *dataPage, ResultsTable table,
                           const QString &resultsFolder, const QString &decimalSeparator,
                           std::function<bool()> autoSave, std::function<SeriesMethods()> methods,
                           QObject *parent)
    : QObject(parent), m_series(series), m_page(dataPage), m_table(table),
      m_resultsFolder(resultsFolder), m_decimalSeparator(decimalSeparator),
      m_autoSave(std::move(autoSave)), m_methods(std::move(methods)) {
    connect(&series, &Series::added, this, &ResultsPanel::showMeasurement);
    connect(&series, &Series::completed, this, [this] { endSeries(true); });
    connect(&series, &Series::cleared, this, &ResultsPanel::showNewSeries);
    // Emitted on the writer's thread: queued to this one.
    connect(&m_writer, &SeriesWriter::statusChanged, this, &ResultsPanel::takeWriterStatus);

    m_saveDataButton = new QPushButton(QStringLiteral("Save data..."), dataPage);
    m_saveDataButton->setObjectName(QStringLiteral("SaveDataButton"));
    m_saveDataButton->setGeometry(416, buttonRowTop, 120, buttonRowHeight);
    connect(m_saveDataButton, &QPushButton::clicked, this, &ResultsPanel::chooseFileAndSave);

    const auto labelField = [&](const QString &name, QLabel **caption, QString *label) {
        auto *field = new QLineEdit(dataPage);
        field->setObjectName(name + QStringLiteral("Field"));
        field->setAccessibleName(name);
        field->setMaxLength(maxLabelLength);
        field->setToolTip(QStringLiteral("Letters and digits only; applies from the next series' "
                                         "first measurement."));
        *caption = new QLabel(name, dataPage);
        (*caption)->setBuddy(field);
        connect(field, &QLineEdit::textEdited, this,
                [this, field, label, name] { takeLabel(field, label, name); });
        // A refusal stays said while the user goes on typing, until the field is left.
        connect(field, &QLineEdit::editingFinished, this, [this, field, label, name] {
            m_labelMessage->clear();
            refuseCaseClash(field, label, name);
            m_labelMessage->setVisible(!m_labelMessage->text().isEmpty());
            layOut();
        });
        return field;
    };
    m_participantField =
        labelField(QStringLiteral("Participant"), &m_participantCaption, &m_labels.participant);
    m_sessionField = labelField(QStringLiteral("Session"), &m_sessionCaption, &m_labels.session);
    m_labelMessage = new QLabel(dataPage);
    m_labelMessage->setObjectName(QStringLiteral("LabelMessage"));
    m_labelMessage->setWordWrap(true);
    m_labelMessage->hide();

    m_summary = new QLabel(dataPage);
    m_summary->setObjectName(QStringLiteral("SummaryLabel"));
    m_summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_plot = new ReactionTimePlot(decimalSeparator, dataPage);
    m_plot->setObjectName(QStringLiteral("ReactionTimePlot"));
    m_plot->setSeries(&series);

    m_fileLine = new QLabel(dataPage);
    m_fileLine->setObjectName(QStringLiteral("ResultsFileLabel"));
    m_fileLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileLine->setWordWrap(true);

    showSummary();
    showFileLine();
    dataPage->installEventFilter(this);
    layOut();
}

void ResultsPanel::showMeasurement(const RecordedMeasurement &measurement) {
    // How the series is measured, as its first row finds it: its sidecar and the summary say so.
    if (m_series.measurements().size() == 1)
        m_seriesMethods = m_methods();
    // To the disk first, on the writer's thread; the rest is only for reading. The folder and
    // labels count at the series' first saved row.
    if (m_autoSave())
        m_writer.append(m_resultsFolder, describeSeries(), measurement);
    const int row = measurement.number;
    m_table.setCell(0, row, QString::number(measurement.number));
    m_table.setCell(1, row, measurement.stimulusText);
    m_table.setCell(2, row, measurement.secondButtonText);
    if (isAnticipation(measurement.stimulusMs))
        m_table.markRow(row, QStringLiteral("Stimulus time below 100 ms: too fast to be a reaction "
                                            "to the stimulus (anticipation). It is kept and "
                                            "exported as measured."));
    showSummary();
    showFileLine();
}

SeriesSetup ResultsPanel::describeSeries() const {
    return {.labels = m_labels, .methods = m_seriesMethods, .start = m_series.start()};
}

void ResultsPanel::endSeries(bool completed) {
    if (m_seriesEnded || m_series.measurements().isEmpty())
        return;
    m_seriesEnded = true;
    const SeriesMethods now = m_methods();
    m_seriesMethods.schedulingLevel = now.schedulingLevel;
    m_writer.endSeries({.time = QDateTime::currentDateTime(),
                        .completed = completed,
                        .numberOfMeasurements = now.numberOfMeasurements,
                        .schedulingLevel = now.schedulingLevel});
    showSummary();
}

void ResultsPanel::schedulingLevelChanged() {
    if (m_series.measurements().isEmpty() || m_seriesEnded)
        return;
    m_seriesMethods.schedulingLevel = m_methods().schedulingLevel;
    showSummary();
}

void ResultsPanel::takeWriterStatus() {
    m_status = m_writer.status();
    // A file made in the chosen folder: it can be written now.
    if (m_status.lastError.isEmpty() && !m_status.filePath.isEmpty() &&
        m_status.folder == m_resultsFolder)
        m_folderProblem.clear();
    showFileLine();
}

bool ResultsPanel::finishWriting(std::chrono::milliseconds timeout) {
    const bool done = m_writer.waitUntilDone(timeout);
    takeWriterStatus();
    return done;
}

bool ResultsPanel::waitForDisk() {
    using namespace std::chrono_literals;
    if (finishWriting(250ms))
        return true;
    QMessageBox box(QMessageBox::Information, m_page->window()->windowTitle(),
                    QStringLiteral("Waiting for the disk: measurements are still being written to "
                                   "%1.")
                        .arg(QDir::toNativeSeparators(m_status.folder.isEmpty() ? m_resultsFolder
                                                                                : m_status.folder)),
                    QMessageBox::NoButton, m_page->window());
    box.addButton(QStringLiteral("Stop waiting"), QMessageBox::RejectRole);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &box, [this, &box] {
        if (m_writer.pending() == 0)
            box.done(QDialog::Accepted);
    });
    poll.start(50);
    box.exec();
    const bool done = finishWriting(0ms);
    m_diskStalled = !done;
    return done;
}

void ResultsPanel::closeSeries() {
    endSeries(false);
    m_writer.startNewSeries();
    // A disk the user has given up on already is not waited for again.
    if (m_diskStalled || !waitForDisk())
        m_writer.abandon();
}

void ResultsPanel::takeLabel(QLineEdit *field, QString *label, const QString &fieldName) {
    const QString text = field->text();
    if (text.isEmpty() || isBidsLabel(text)) {
        *label = text;
    } else {
        field->setText(*label);
        m_labelMessage->setText(
            QStringLiteral("%1: only letters and digits (A-Z, a-z, 0-9), as the results files' "
                           "names need; \"%2\" was not taken.")
                .arg(fieldName, text));
    }
    m_labelMessage->setVisible(!m_labelMessage->text().isEmpty());
    showFileLine();
}

// "ann" beside "Ann" would share one folder on a disk that does not tell case apart (exFAT, SMB):
// the label the dataset has is named, and the field is emptied rather than file the series there.
void ResultsPanel::refuseCaseClash(QLineEdit *field, QString *label, const QString &fieldName) {
    if (label->isEmpty())
        return;
    const std::optional<LabelCaseClash> clash = labelCaseClash(m_resultsFolder, m_labels);
    const LabelCaseClash::Kind kind = label == &m_labels.participant
                                          ? LabelCaseClash::Kind::Participant
                                          : LabelCaseClash::Kind::Session;
    if (!clash || clash->kind != kind)
        return;
    m_labelMessage->setText(
        QStringLiteral("%1: the results folder has \"%2\" already, which differs from \"%3\" only "
                       "by case; on some disks the two would share one folder. Type \"%2\" for "
                       "the same %4, or another label.")
            .arg(fieldName, clash->existing, *label, fieldName.toLower()));
    label->clear();
    field->clear();
    showFileLine();
}

void ResultsPanel::showNewSeries() {
    // The series is empty already: it is ended from what the writer has of it.
    if (!m_seriesEnded)
        m_writer.endSeries({.time = QDateTime::currentDateTime(),
                            .completed = false,
                            .numberOfMeasurements = m_methods().numberOfMeasurements,
                            .schedulingLevel = m_seriesMethods.schedulingLevel});
    m_writer.startNewSeries();
    m_seriesEnded = false;
    m_table.clearMeasurements();
    showSummary();
    showFileLine();
}

void ResultsPanel::autoSaveChanged() {
    showFileLine();
}

void ResultsPanel::setResultsFolder(const QString &folder) {
    m_resultsFolder = folder;
    m_folderProblem.clear();
    showFileLine();
}

QString ResultsPanel::checkResultsFolder() {
    m_folderProblem = resultsFolderProblem(m_resultsFolder);
    showFileLine();
    return m_folderProblem;
}

bool ResultsPanel::mayDiscardSeries(Dropping dropping) {
    m_writer.checkFileIsThere();
    const bool written = waitForDisk();
    if (written && m_status.allRowsSaved)
        return true;
    const QString reason =
        !written ? QStringLiteral("the disk has not answered; the last rows are still waiting to "
                                  "be written to %1")
                       .arg(QDir::toNativeSeparators(m_status.folder))
        : m_status.lastError.isEmpty() ? QStringLiteral("they could not be saved")
                                       : m_status.lastError;
    const QString fate = dropping == Dropping::NewMeasurement
                             ? QStringLiteral("is emptied by the new measurement")
                             : QStringLiteral("is lost when the window closes");
    QMessageBox box(QMessageBox::Warning, m_page->window()->windowTitle(),
                    QStringLiteral("Measurements of this series are not saved on disk (%1). The "
                                   "table holds the only copy and %2.")
                        .arg(reason, fate),
                    QMessageBox::NoButton, m_page->window());
    QPushButton *saveElsewhere =
        box.addButton(QStringLiteral("Save elsewhere..."), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(QMessageBox::Discard);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(saveElsewhere);
    box.exec();
    if (box.clickedButton() == saveElsewhere)
        return chooseFileAndSave();
    return box.clickedButton() == discard;
}

QString ResultsPanel::saveDataTo(const QString &path) {
    if (!m_status.filePath.isEmpty() && isSameFile(path, m_status.filePath))
        return QStringLiteral("%1 is the file this series is being saved to, row by row. Choose "
                              "another name: replacing it would lose the rows still to come.")
            .arg(QDir::toNativeSeparators(path));
    QString error;
    writeSeriesFile(path, m_series.measurements(), &error);
    return error;
}

bool ResultsPanel::chooseFileAndSave() {
    const QString path =
        QFileDialog::getSaveFileName(m_page, QStringLiteral("Save data"),
                                     QDir(m_resultsFolder).filePath(QStringLiteral("series.csv")),
                                     QStringLiteral("CSV files (*.csv);;TSV files (*.tsv);;All "
                                                    "files (*)"));
    if (path.isEmpty())
        return false;
    const QString error = saveDataTo(path);
    if (error.isEmpty())
        return true;
    QMessageBox::warning(m_page, QStringLiteral("Save data"),
                         QStringLiteral("The data could not be saved.\n%1").arg(error));
    return false;
}

void ResultsPanel::showSummary() {
    QStringList lines = summaryLines(summarizeSeries(m_series.measurements()), m_decimalSeparator);
    if (!m_series.measurements().isEmpty() && !m_seriesMethods.schedulingLevel.isEmpty())
        lines << QStringLiteral("Input thread while measuring: %1")
                     .arg(m_seriesMethods.schedulingLevel);
    m_summary->setText(lines.join(QLatin1Char('\n')));
}

void ResultsPanel::showFileLine() {
    const QString text = fileLineText({.recorder = m_status,
                                       .autoSave = m_autoSave(),
                                       .resultsFolder = m_resultsFolder,
                                       .folderProblem = m_folderProblem,
                                       .nextLabels = m_labels});
    // Unchanged, as at most rows, it keeps its lines: laying out wrapped text costs more than
    // the rest of a row together.
    if (text == m_fileLine->text())
        return;
    m_fileLine->setText(text);
    layOut(); // a longer text may take another line
}

bool ResultsPanel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_page && event->type() == QEvent::Resize)
        layOut();
    return QObject::eventFilter(watched, event);
}

// The label fields follow the buttons; the summary and the plot share the room right of the
// table, under the label message when there is one; the file line runs under them.
void ResultsPanel::layOut() {
    int left = labelsLeft;
    for (auto [caption, field] : {std::pair{m_participantCaption, m_participantField},
                                  std::pair{m_sessionCaption, m_sessionField}}) {
        const int captionWidth = caption->sizeHint().width();
        caption->setGeometry(left, buttonRowTop, captionWidth, buttonRowHeight);
        left += captionWidth + margin / 2;
        field->setGeometry(left, buttonRowTop + 4, labelFieldWidth, buttonRowHeight - 8);
        left += labelFieldWidth + 2 * margin;
    }
    const int width = qMax(0, m_page->width() - besideTable - margin);
    // The file line wraps rather than lose the end of what it says (a long path, a reason).
    const int fileLineWidth = qMax(0, m_page->width() - 2 * margin);
    const int fileLineHeight = m_fileLine->heightForWidth(fileLineWidth);
    const int bottom = m_page->height() - fileLineHeight - 2 * margin;
    int summaryTop = top;
    if (!m_labelMessage->isHidden()) {
        const int messageHeight = m_labelMessage->heightForWidth(width);
        m_labelMessage->setGeometry(besideTable, top, width, messageHeight);
        summaryTop += messageHeight + margin;
    }
    const int summaryHeight = m_summary->sizeHint().height();
    m_summary->setGeometry(besideTable, summaryTop, width, summaryHeight);
    const int plotTop = summaryTop + summaryHeight + margin;
    m_plot->setGeometry(besideTable, plotTop, width, qMax(0, bottom - plotTop));
    m_fileLine->setGeometry(margin, m_page->height() - fileLineHeight - margin, fileLineWidth,
                            fileLineHeight);
}
