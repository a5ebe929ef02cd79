// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ResultsPanel.h"

#include "app/ReactionTimePlot.h"
#include "app/ResultsTable.h"
#include "results/BidsDataset.h"
#include "results/FileLine.h"
#include "results/LabelFromText.h"
#include "results/ResultsFolder.h"
#include "results/ResultsFormat.h"
#include "results/Series.h"
#include "results/SeriesSession.h"
#include "results/SeriesSummary.h"
#include "results/SeriesTableModel.h"
#include "results/TimingSummary.h"
#include "storage/SafeFile.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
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

ResultsPanel::ResultsPanel(SeriesSession &session, QWidget *dataPage, QTableView *table,
                           int rowsShown, const QString &decimalSeparator, QObject *parent)
    : QObject(parent), m_session(session), m_page(dataPage),
      m_rows(new SeriesTableModel(session.series(), rowsShown, this)),
      m_decimalSeparator(decimalSeparator) {
    new ResultsTable(m_rows, table);
    const Series &series = session.series();
    connect(&series, &Series::added, this, &ResultsPanel::showSeriesChange);
    connect(&series, &Series::completed, this, &ResultsPanel::showSummary);
    connect(&series, &Series::cleared, this, &ResultsPanel::showSeriesChange);
    connect(&session, &SeriesSession::stateChanged, this, [this] {
        m_rows->setRowsOnDisk(m_session.rowsOnDisk());
        showFileLine();
    });
    connect(&session, &SeriesSession::summaryChanged, this, &ResultsPanel::showSummary);

    m_saveDataButton = new QPushButton(QStringLiteral("Save data..."), dataPage);
    m_saveDataButton->setObjectName(QStringLiteral("SaveDataButton"));
    m_saveDataButton->setGeometry(416, buttonRowTop, 120, buttonRowHeight);
    connect(m_saveDataButton, &QPushButton::clicked, this, &ResultsPanel::chooseFileAndSave);

    const auto labelField = [&](const QString &name, QLabel **caption) {
        auto *field = new QLineEdit(dataPage);
        field->setObjectName(name + QStringLiteral("Field"));
        field->setAccessibleName(name);
        field->setToolTip(QStringLiteral("Letters and digits only; applies from the next series' "
                                         "first measurement."));
        *caption = new QLabel(name, dataPage);
        (*caption)->setBuddy(field);
        connect(field, &QLineEdit::textEdited, this,
                [this, field, name] { takeLabel(field, name); });
        // A refusal stays said while the user goes on typing, until the field is left.
        connect(field, &QLineEdit::editingFinished, this, [this] {
            m_refusal.clear();
            showLabelMessage();
        });
        return field;
    };
    m_participantField = labelField(QStringLiteral("Participant"), &m_participantCaption);
    m_sessionField = labelField(QStringLiteral("Session"), &m_sessionCaption);
    // A label the dataset has in another case, marked in its field.
    for (QLineEdit *field : {m_participantField, m_sessionField}) {
        QAction *mark =
            field->addAction(dataPage->style()->standardIcon(QStyle::SP_MessageBoxWarning),
                             QLineEdit::TrailingPosition);
        mark->setObjectName(field->objectName() + QStringLiteral("CaseClashMark"));
        mark->setVisible(false);
    }
    // The session checks the labels on a thread of its own as they change.
    connect(&session, &SeriesSession::nextLabelsChecked, this, &ResultsPanel::showLabelMessage);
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
    m_participantField->setText(session.nextLabels().participant);
    m_sessionField->setText(session.nextLabels().session);

    m_fileLine = new QLabel(dataPage);
    m_fileLine->setObjectName(QStringLiteral("ResultsFileLabel"));
    m_fileLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_fileLine->setWordWrap(true);

    // Rows recorded before the page was built.
    m_rows->setRowsOnDisk(session.rowsOnDisk());
    showSummary();
    showFileLine();
    dataPage->installEventFilter(this);
    layOut();
}

void ResultsPanel::showSeriesChange() {
    showSummary();
    showFileLine();
}

bool ResultsPanel::finishWriting(std::chrono::milliseconds timeout) {
    return m_session.finishWriting(timeout);
}

bool ResultsPanel::waitForDisk() {
    using namespace std::chrono_literals;
    if (m_session.waitForDisk(250ms))
        return true;
    QMessageBox box(QMessageBox::Information, m_page->window()->windowTitle(),
                    m_session.waitingText(), QMessageBox::NoButton, m_page->window());
    box.addButton(QStringLiteral("Stop waiting"), QMessageBox::RejectRole);
    QTimer poll;
    connect(&poll, &QTimer::timeout, &box, [this, &box] {
        if (m_session.pending() == 0)
            box.done(QDialog::Accepted);
    });
    poll.start(50);
    box.exec();
    return m_session.waitForDisk(0ms);
}

void ResultsPanel::closeSeries() {
    if (m_session.close())
        waitForDisk();
}

QString &ResultsPanel::labelOf(QLineEdit *field, SeriesLabels &labels) const {
    return field == m_participantField ? labels.participant : labels.session;
}

// A text a label cannot hold is taken without what it cannot hold, and said so: "Jörg Müller 01"
// becomes "JoergMueller01", never "JrgMller01" without a word.
void ResultsPanel::takeLabel(QLineEdit *field, const QString &fieldName) {
    const QString text = field->text();
    SeriesLabels labels = m_session.nextLabels();
    if (text.isEmpty() || (isBidsLabel(text) && text.size() <= maxLabelLength)) {
        labelOf(field, labels) = text;
        m_session.setNextLabels(labels); // checked against the dataset, and the file line follows
        showLabelMessage();
        return;
    }
    const LabelFromText taken = labelFromText(text);
    const QString rule = QStringLiteral("%1: a label holds only letters and digits (A-Z, a-z, "
                                        "0-9), as the results files' names need; ")
                             .arg(fieldName);
    // Longer is refused rather than cut: the field's own limit would cut a paste without a word.
    if (taken.label.isEmpty() || taken.label.size() > maxLabelLength) {
        field->setText(labelOf(field, labels));
        m_refusal =
            rule + (taken.label.isEmpty() ? QStringLiteral("\"%1\" was not taken.").arg(text)
                    : taken.label == text
                        ? QStringLiteral("\"%1\" was not taken: it is longer than %2 "
                                         "characters.")
                              .arg(text)
                              .arg(maxLabelLength)
                        : QStringLiteral("\"%1\" was not taken: as \"%2\" it would be "
                                         "longer than %3 characters.")
                              .arg(text, taken.label)
                              .arg(maxLabelLength));
        showLabelMessage();
        return;
    }
    QStringList changes;
    if (!taken.spelled.isEmpty())
        changes << QStringLiteral("written ") + taken.spelled.join(QStringLiteral(", "));
    if (!taken.leftOut.isEmpty())
        changes << QStringLiteral("left out: ") + taken.leftOut.join(QStringLiteral(", "));
    m_refusal = rule + QStringLiteral("\"%1\" was taken as \"%2\" (%3).")
                           .arg(text, taken.label, changes.join(QStringLiteral("; ")));
    // The cursor stays after what was typed.
    const int cursor = int(labelFromText(text.left(field->cursorPosition())).label.size());
    field->setText(taken.label);
    field->setCursorPosition(cursor);
    labelOf(field, labels) = taken.label;
    m_session.setNextLabels(labels);
    showLabelMessage();
}

// "ann" beside "Ann" would share one folder on a disk that does not tell case apart (exFAT, SMB):
// the field keeps what was typed, as the series will be filed under nothing else, and is marked
// with the label the dataset has.
QString ResultsPanel::caseClashText(QLineEdit *field, const QString &fieldName) const {
    const std::optional<LabelCaseClash> clash = m_session.nextLabelsCaseClash();
    const LabelCaseClash::Kind kind = field == m_participantField
                                          ? LabelCaseClash::Kind::Participant
                                          : LabelCaseClash::Kind::Session;
    if (!clash || clash->kind != kind)
        return {};
    SeriesLabels labels = m_session.nextLabels();
    const QString label =
        labelOf(field, labels).isEmpty() ? unassignedParticipant() : labelOf(field, labels);
    return QStringLiteral("%1: the results folder has \"%2\" already, which differs from \"%3\" "
                          "only by case; on some disks the two would share one folder, so no "
                          "series is saved under \"%3\". Type \"%2\" for the same %4, or "
                          "another label.")
        .arg(fieldName, clash->existing, label, fieldName.toLower());
}

void ResultsPanel::showLabelMessage() {
    QStringList lines;
    if (!m_refusal.isEmpty())
        lines << m_refusal;
    for (QLineEdit *field : {m_participantField, m_sessionField}) {
        const QString clash = caseClashText(field, field->accessibleName());
        QAction *mark =
            field->findChild<QAction *>(field->objectName() + QStringLiteral("CaseClashMark"));
        mark->setVisible(!clash.isEmpty());
        mark->setToolTip(clash);
        field->setAccessibleDescription(clash);
        if (!clash.isEmpty())
            lines << clash;
    }
    m_labelMessage->setText(lines.join(QLatin1Char('\n')));
    m_labelMessage->setVisible(!lines.isEmpty());
    layOut(); // the message takes its room, or gives it back
}

bool ResultsPanel::mayDiscardSeries(SeriesSession::Dropping dropping) {
    m_session.checkFileIsThere();
    waitForDisk();
    const std::optional<QString> question = m_session.unsavedQuestion(dropping);
    if (!question)
        return true;
    QMessageBox box(QMessageBox::Warning, m_page->window()->windowTitle(), *question,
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

Outcome ResultsPanel::saveDataTo(const QString &path) {
    const QString seriesFile = m_session.recorderStatus().filePath;
    if (!seriesFile.isEmpty() && isSameFile(path, seriesFile))
        return Outcome::failed(
            QStringLiteral("%1 is the file this series is being saved to, row by row. Choose "
                           "another name: replacing it would lose the rows still to come.")
                .arg(QDir::toNativeSeparators(path)));
    // A file the dataset does not name makes the BIDS validator reject the whole dataset.
    if (const QString dataset = datasetHolding(path); !dataset.isEmpty())
        return Outcome::failed(
            QStringLiteral("%1 is inside the results folder %2, where a file of its own would make "
                           "the dataset invalid. Choose a place outside it.")
                .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(dataset)));
    return writeSeriesFile(path, m_rows->measurements());
}

QString ResultsPanel::datasetHolding(const QString &path) const {
    // The series' own dataset, and the one the next series goes to.
    for (const QString &dataset : {m_session.recorderStatus().folder, m_session.resultsFolder()})
        if (!dataset.isEmpty() && isInsideFolder(path, dataset))
            return dataset;
    return {};
}

// The folder last saved to, else the user's documents: never a results dataset.
QString ResultsPanel::saveFolder() const {
    for (const QString &folder :
         {m_lastSaveFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && datasetHolding(folder).isEmpty())
            return folder;
    return QDir::homePath();
}

bool ResultsPanel::chooseFileAndSave() {
    // Until it is saved or the user gives up: a place that failed is told, and another chosen.
    for (;;) {
        const QString path = QFileDialog::getSaveFileName(
            m_page, QStringLiteral("Save data"),
            QDir(saveFolder()).filePath(QStringLiteral("series.csv")),
            QStringLiteral("CSV files (*.csv);;TSV files (*.tsv);;All files (*)"));
        if (path.isEmpty())
            return false;
        const Outcome saved = saveDataTo(path);
        if (saved.ok()) {
            m_lastSaveFolder = QFileInfo(path).absolutePath();
            return true;
        }
        QMessageBox::warning(
            m_page, QStringLiteral("Save data"),
            QStringLiteral("The data could not be saved.\n%1").arg(saved.reason()));
    }
}

void ResultsPanel::showSummary() {
    const SeriesSummary summary = summarizeSeries(m_rows->measurements());
    QStringList lines = summaryLines(summary, m_decimalSeparator);
    if (const QString level = m_session.schedulingLevel(); !level.isEmpty())
        lines << QStringLiteral("Input thread while measuring: %1").arg(level);
    if (const TimingSummary timing = m_session.timing(); timing.judged())
        lines << timingLines(timing, m_decimalSeparator);
    lines << presentationLines(summary.presentation, m_decimalSeparator);
    // A line more or less (a frame not reported) moves the plot.
    const bool linesChanged = m_summary->text().count(u'\n') + 1 != lines.size();
    m_summary->setText(lines.join(QLatin1Char('\n')));
    if (linesChanged)
        layOut();
}

void ResultsPanel::showFileLine() {
    const QString text = fileLineText(m_session.state());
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
