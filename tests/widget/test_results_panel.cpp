// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ReactionTimePlot.h"
#include "app/ResultsPanel.h"
#include "results/TimingSummary.h"
#include "tests/support/ConfigRoot.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/SeriesFiles.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestWindow.h"
#include "tests/support/UserFolders.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace {

// A data folder of the test's own; the results go under Tarnwell/Quillon/results in it.
struct DataRoot {
    DataRoot() { qputenv(dataRootVariable, QFile::encodeName(dir.path())); }
    QDir results() const { return QDir(dir.filePath(QStringLiteral("Tarnwell/Quillon/results"))); }
    // The series files, by their paths in the results folder.
    QStringList files() const { return seriesFilesBelow(results().path()); }
    // The table's columns of the only series file.
    QByteArray onlyFile() const {
        const QStringList names = files();
        if (names.size() != 1)
            return "<" + QByteArray::number(names.size()) + " files>";
        return tableColumnsOf(results().filePath(names.first()));
    }
    QTemporaryDir dir;
};

// The real clock, whose next read can be held up first, as when the system stops a thread for
// a while.
class HeldUpClock final : public Clock {
public:
    std::chrono::nanoseconds now() const override {
        if (const auto hold = std::exchange(m_holdNext, std::chrono::milliseconds(0)); hold > 0ms)
            std::this_thread::sleep_for(hold);
        return systemClock().now();
    }
    void holdNextRead(std::chrono::milliseconds by) { m_holdNext = by; }
    bool holding() const { return m_holdNext > 0ms; }

private:
    mutable std::chrono::milliseconds m_holdNext{0};
};

// The first series of a participant in a session, in the results folder.
QString firstRun(const QString &participant, const QString &session = {}) {
    const QString sub = QStringLiteral("sub-") + participant;
    if (session.isEmpty())
        return sub + QStringLiteral("/beh/") + sub +
               QStringLiteral("_task-reactiontime_run-1_beh.tsv");
    const QString ses = QStringLiteral("ses-") + session;
    return sub + QLatin1Char('/') + ses + QStringLiteral("/beh/") + sub + QLatin1Char('_') + ses +
           QStringLiteral("_task-reactiontime_run-1_beh.tsv");
}

const QByteArray csvHeader = "number,stimulus_ms,second_button_ms\n";

// The sidecar beside a series' TSV, parsed; empty when it does not parse.
QJsonObject sidecarOf(QString tsv) {
    QFile file(tsv.replace(QStringLiteral("_beh.tsv"), QStringLiteral("_beh.json")));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// The Data page's field a screen reader announces by that name; null unless there is one only.
QLineEdit *fieldNamed(TestWindow &w, const QString &name) {
    w.buildDataPage();
    QList<QLineEdit *> named;
    for (QLineEdit *field : w.ui().TabItemData->findChildren<QLineEdit *>())
        if (field->accessibleName() == name)
            named << field;
    return named.size() == 1 ? named.first() : nullptr;
}

// Answers the first modal dialog that answer takes (returns true for), from inside the dialog's
// own event loop, as a user would; notes the text of a message it takes. While the dialog stays
// open it answers again once a second, as a user clicks again where the first click came too
// soon (under Wine on a busy machine); one still open after 30 s is closed and the test fails
// saying so, rather than waiting for ever.
struct ModalAnswer {
    explicit ModalAnswer(std::function<bool(QWidget *)> take) : answer(std::move(take)) {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            QWidget *modal = QApplication::activeModalWidget();
            if (answered) {
                if (!taken || !taken->isVisible()) {
                    poll.stop();
                } else if (modal == taken && since.hasExpired(30000)) {
                    poll.stop();
                    QTest::qFail(
                        qPrintable(QStringLiteral("a %1 was still open 30 s after it was "
                                                  "answered")
                                       .arg(QLatin1String(modal->metaObject()->className()))),
                        __FILE__, __LINE__);
                    modal->close();
                } else if (modal == taken && again.hasExpired(1000)) {
                    again.start();
                    this->answer(modal);
                }
                return;
            }
            if (!modal || modal == seen)
                return;
            seen = modal;
            const QString text = qobject_cast<QMessageBox *>(modal)
                                     ? qobject_cast<QMessageBox *>(modal)->text()
                                     : QString();
            if (!this->answer(modal))
                return;
            answered = true;
            taken = modal;
            since.start();
            again.start();
            if (!text.isNull())
                texts << text;
        });
        poll.start();
    }
    // Clicks the message box's button with that text; false for any other dialog.
    static bool clickButton(QWidget *modal, const QString &text) {
        if (!qobject_cast<QMessageBox *>(modal))
            return false;
        for (QAbstractButton *button : modal->findChildren<QAbstractButton *>()) {
            if (button->text().remove(QLatin1Char('&')) == text) {
                button->click();
                return true;
            }
        }
        modal->close();
        return true;
    }
    std::function<bool(QWidget *)> answer;
    QTimer poll;
    QPointer<QWidget> seen;
    bool answered = false;
    QPointer<QWidget> taken; // answered, watched until it closes
    QElapsedTimer since;     // since the first answer
    QElapsedTimer again;     // since the last answer
    QStringList texts;
};

// The table's rows, each as '-' when shown as on disk, '#' when greyed as not on disk yet (its
// tooltip saying so), '?' for anything between.
QString diskMarks(TestWindow &w) {
    QString marks;
    const ShownTable table = w.table();
    constexpr int columns = 3;
    for (int row = 1; row < table.rowCount() && !table.cell(0, row).isEmpty(); ++row) {
        int greyed = 0;
        for (int column = 0; column < columns; ++column) {
            const bool grey = table.data(column, row, Qt::ForegroundRole).isValid();
            const QString tip = table.data(column, row, Qt::ToolTipRole).toString();
            greyed += grey && tip.contains(QStringLiteral("Not on disk yet"));
            greyed -= !grey && !tip.contains(QStringLiteral("Not on disk"));
        }
        marks += greyed == columns ? u'#' : greyed == -columns ? u'-' : u'?';
    }
    return marks;
}

// A trial whose row the test does not wait to be written.
void trialNotWaitedFor(TestWindow &w) {
    QWidget *panel = w.ui().BackgroundBlackPanel;
    QTest::mousePress(panel, Qt::LeftButton);
    w.tickAfter(301ms);
    w.clock.advance(200ms);
    QTest::mouseRelease(panel, Qt::LeftButton);
    w.clock.advance(100ms);
    QTest::mousePress(panel, Qt::RightButton);
    QTest::mouseRelease(panel, Qt::RightButton);
}

} // namespace

class TestResultsPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { releaseSyncs(); }

    // The series is kept whether the Data page exists or not: shown for the first time after
    // rows were recorded, the page has every one of them in its table and summary.
    void rowsRecordedBeforeTheDataPageIsBuiltAreShown() {
        DataRoot root;
        TestWindow w;
        w.trial(250ms, 100ms);
        w.trial(350ms, 120ms);
        QCOMPARE(root.onlyFile(), QByteArray("1,250,100\n2,350,120\n"));
        QVERIFY(!w.ui().DataStringGrid);
        w.open(w.ui().TabItemData);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("250"), QStringLiteral("100")}));
        QCOMPARE(w.row(2),
                 (QStringList{QStringLiteral("2"), QStringLiteral("350"), QStringLiteral("120")}));
        QVERIFY2(w.form.resultsPanel()->summary()->text().contains(QStringLiteral("mean 300")),
                 qPrintable(w.form.resultsPanel()->summary()->text()));
        QVERIFY(w.form.resultsPanel()->fileLine()->text().contains(
            QDir::toNativeSeparators(root.files().first())));
    }

    void eachMeasurementIsOnDiskWhenRecorded() {
        DataRoot root;
        TestWindow w;
        QVERIFY(root.files().isEmpty()); // no file before the first row
        w.trial(312456us, 198770us);
        QCOMPARE(root.onlyFile(), QByteArray("1,312.456,198.77\n"));
        w.trial(250ms, 100ms);
        QCOMPARE(root.onlyFile(), QByteArray("1,312.456,198.77\n2,250,100\n"));
        QCOMPARE(root.files(), QStringList{firstRun(QStringLiteral("unassigned"))});
        QVERIFY(w.form.resultsPanel()->fileLine()->text().contains(
            QDir::toNativeSeparators(root.files().first())));
    }

    // Each row's timing evidence, on the fake clock where the ticks and the paint take the time
    // the test gives them: the onset tick's lateness past the drawn delay (what the foreperiod
    // has beyond it), and the paint done within the visual time; n/a when released before it.
    void rowsCarryOnsetLatenessAndPaintTime() {
        DataRoot root;
        TestWindow w;
        QWidget *panel = w.ui().BackgroundBlackPanel;
        const struct {
            std::chrono::milliseconds tick; // the fake clock's step between ticks
            bool painted;                   // the circle painted before the release
        } trials[] = {{20ms, true}, {301ms, true}, {17ms, false}};
        for (const auto &[tick, painted] : trials) {
            QTest::mousePress(panel, Qt::LeftButton);
            while (!w.ui().CircleImage->isVisible())
                w.tickAfter(tick);
            w.clock.advance(4ms);
            if (painted) // the fake clock stands still meanwhile
                QVERIFY2(w.waitForCirclePaint(), "the circle's first paint after its onset");
            QTest::mouseRelease(panel, Qt::LeftButton);
            w.clock.advance(100ms);
            QTest::mousePress(panel, Qt::RightButton);
            QTest::mouseRelease(panel, Qt::RightButton);
            w.settle();
        }
        QFile file(root.results().filePath(root.files().value(0)));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
        const QList<QByteArray> names = lines.first().split('\t');
        QVERIFY(names.contains("onset_lateness_ms"));
        QVERIFY(names.contains("paint_ms"));
        QCOMPARE(lines.size(), 1 + qsizetype(std::size(trials)));
        // 300 ms (the drawn 300 ms is a double a little below it), 301 and 306 ms past 300 ms.
        const double expectedLateness[] = {0, 1, 6};
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> cells = lines[i].split('\t');
            QCOMPARE(cells.size(), names.size());
            const auto cell = [&](const char *name) { return cells[names.indexOf(name)]; };
            const double lateness = cell("onset_lateness_ms").toDouble();
            QCOMPARE(lateness, expectedLateness[i - 1]);
            QCOMPARE(cell("foreperiod_ms").toDouble(),
                     cell("drawn_delay_ms").toDouble() + lateness);
            QCOMPARE(cell("presentation_delay_ms"), QByteArray("n/a"));
            QCOMPARE(cell("stimulus_presented_ms"), QByteArray("n/a"));
            if (trials[i - 1].painted) {
                QCOMPARE(cell("paint_ms"), QByteArray("4"));
                QVERIFY(cell("paint_ms").toDouble() <= cell("stimulus_ms").toDouble());
            } else {
                QCOMPARE(cell("paint_ms"), QByteArray("n/a"));
            }
        }
    }

    // The series' timing evidence in its sidecar, at the first row and at the end, and under the
    // Data page's summary: the paint times are the rows' own (4 ms on the fake clock), the
    // figures in order, and the verdict doubtful exactly when it gives reasons.
    void seriesTimingInTheSidecarAndTheSummary() {
        DataRoot root;
        TestWindow w;
        w.form.settings().setNumberOfMeasurements(2);
        QWidget *panel = w.ui().BackgroundBlackPanel;
        const auto paintedTrial = [&] {
            QTest::mousePress(panel, Qt::LeftButton);
            while (!w.ui().CircleImage->isVisible())
                w.tickAfter(20ms);
            w.clock.advance(4ms);
            QVERIFY2(w.waitForCirclePaint(), "the circle's first paint after its onset");
            w.clock.advance(200ms);
            QTest::mouseRelease(panel, Qt::LeftButton);
            w.clock.advance(100ms);
            QTest::mousePress(panel, Qt::RightButton);
            QTest::mouseRelease(panel, Qt::RightButton);
            w.settle();
        };
        const auto evidence = [&] {
            return sidecarOf(root.results().filePath(root.files().value(0)))
                .value(QStringLiteral("TimingEvidence"))
                .toObject();
        };
        const auto number = [](const QJsonObject &spread, const char *figure) {
            return spread.value(QLatin1String(figure)).toDouble(-1);
        };
        for (const int trials : {1, 2}) {
            paintedTrial();
            const QJsonObject timing = evidence();
            const QJsonObject paint = timing.value(QStringLiteral("PaintMs")).toObject();
            QCOMPARE(paint.value(QStringLiteral("Trials")), QJsonValue(trials));
            for (const char *figure : {"Median", "P95", "Max"})
                QCOMPARE(number(paint, figure), 4.0);
            const QJsonObject ticks = timing.value(QStringLiteral("TimerLatenessMs")).toObject();
            QVERIFY2(number(ticks, "Ticks") >= 15.0 * trials, // 300 ms in 20 ms steps per trial
                     qPrintable(QString::number(number(ticks, "Ticks"))));
            QVERIFY(number(ticks, "Median") <= number(ticks, "P95"));
            QVERIFY(number(ticks, "P95") <= number(ticks, "Max"));
            // No display here tells when it shows a frame, and the sidecar says so.
            const QJsonObject frames = timing.value(QStringLiteral("FramePresentation")).toObject();
            QCOMPARE(frames.value(QStringLiteral("Reported")), QJsonValue(false));
            QVERIFY2(frames.value(QStringLiteral("WhyNot")).toString().contains(u"offscreen"),
                     qPrintable(frames.value(QStringLiteral("WhyNot")).toString()));
            QCOMPARE(frames.value(QStringLiteral("FramesNotReported")), QJsonValue(trials));
            QCOMPARE(frames.value(QStringLiteral("Verdict")),
                     QJsonValue(QStringLiteral("the display system does not report when frames "
                                               "are shown: visual times include up to one "
                                               "frame")));
            const bool reasons = !timing.value(QStringLiteral("Reasons")).toArray().isEmpty();
            QCOMPARE(timing.value(QStringLiteral("Verdict")).toString(),
                     reasons ? QStringLiteral("doubtful") : QStringLiteral("sound"));
        }
        QVERIFY(!w.ui().Timer1->isActive()); // the series is complete
        const QStringList shown = w.form.resultsPanel()->summary()->text().split(u'\n');
        const QStringList timing =
            timingLines(w.form.seriesSession().timing(), QStringLiteral("."));
        // Under the timing, what the display told of the frames: nothing here.
        const QStringList frames{
            QStringLiteral("The display system does not report when frames are shown:"),
            QStringLiteral("visual times include up to one frame")};
        QCOMPARE(shown.mid(shown.size() - timing.size() - frames.size()), timing + frames);
        QVERIFY2(timing.first().startsWith(QStringLiteral("Timer lateness (ms): median ")),
                 qPrintable(timing.first()));
        QCOMPARE(timing.at(1), QStringLiteral(u"Paint (ms): median 4 \u00B7 p95 4 \u00B7 max 4"));
    }

    // What the rows tell of their frames, under the summary as they come: the delays, the frame
    // interval and the late ones, then how many of how many were reported once one was not. The
    // summary makes room for a line more, and its lines fit the page at 1024x768.
    void framesOfTheRowsUnderTheSummary() {
        DataRoot root;
        TestWindow w;
        w.form.resize(1024, 768);
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QLabel *summary = w.form.resultsPanel()->summary();
        const auto shownRow = [](int number, std::uint64_t frame, double delayMs) {
            RecordedMeasurement row{.number = number, .stimulusMs = 250, .secondButtonMs = 100};
            row.onsetSeconds = (static_cast<double>(frame) * 16.667 - delayMs) / 1000.0;
            row.paintMs = 1.0;
            row.presentationDelayMs = delayMs;
            row.stimulusPresentedMs = 250 - delayMs;
            row.frameOutcome = FrameOutcome::shown;
            row.presentedFrame = frame;
            return row;
        };
        const auto lastLines = [summary](qsizetype n) {
            const QStringList lines = summary->text().split(u'\n');
            return lines.mid(lines.size() - n);
        };
        w.form.seriesSession().record(shownRow(1, 100, 4.5));
        w.form.seriesSession().record(shownRow(2, 220, 20.0));
        QCOMPARE(lastLines(2),
                 (QStringList{QStringLiteral(u"Presentation delay (ms): median 12.25 \u00B7 p95 20 "
                                             u"\u00B7 max 20"),
                              QStringLiteral(u"Frame interval 16.667 ms \u00B7 late 1 of 2")}));
        RecordedMeasurement untold{.number = 3, .stimulusMs = 250, .secondButtonMs = 100};
        w.form.seriesSession().record(untold);
        QCOMPARE(lastLines(2),
                 (QStringList{QStringLiteral("The display system reported the frames of 2 of 3 "
                                             "trials (1 not reported):"),
                              QStringLiteral("the others' visual times include up to one frame")}));
        QVERIFY2(summary->height() >= summary->sizeHint().height(),
                 qPrintable(QStringLiteral("%1 px for %2 px of lines")
                                .arg(summary->height())
                                .arg(summary->sizeHint().height())));
        // On Windows the offscreen platform finds no fonts (Qt ships none): its text widths are
        // no display's, and the width is checked on Linux only.
#ifndef Q_OS_WIN
        QVERIFY2(summary->width() >= summary->sizeHint().width(),
                 qPrintable(QStringLiteral("%1 px for %2 px of line")
                                .arg(summary->width())
                                .arg(summary->sizeHint().width())));
#endif
        w.settle();
    }

    // A thread held up makes the 20 ms timer's ticks count as that much later, never as early, on
    // the real clock and Qt's own timer: at the timer's start (read before the timer starts, here
    // as "Start new measurement" re-arms it), and for longer than a period while a trial waits
    // (the next tick is due where this system's timer has it).
    void aHeldUpThreadNeverMakesTicksEarly_data() {
        QTest::addColumn<bool>("atTheStart");
        QTest::newRow("at the timer's start") << true;
        QTest::newRow("past a period while a trial waits") << false;
    }
    void aHeldUpThreadNeverMakesTicksEarly() {
        QFETCH(bool, atTheStart);
        DataRoot root;
        HeldUpClock clock;
        TMainForm form(clock, QStringLiteral("."));
        form.settings().setDelayForStimulusShowupStart(300);
        form.settings().setDelayForStimulusShowupEnd(300);
        form.show();
        form.resultsPanel(); // the Data page, whose button starts a new measurement
        if (atTheStart)
            clock.holdNextRead(30ms);
        form.controls().ClearDataTableButton->click();
        QVERIFY(!clock.holding());
        QWidget *panel = form.controls().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        // Held right after a tick for two and a half periods: the next tick comes half a period
        // past a period late, where the systems' rules for the tick after it differ most.
        if (!atTheStart)
            connect(
                form.controls().Timer1, &QTimer::timeout, this,
                [] { std::this_thread::sleep_for(50ms); }, Qt::SingleShotConnection);
        // Waited for in Qt's own event loop, as the program runs: QTest's waits sleep 10 ms
        // between their looks, and the ticks would come that much late.
        const QDeadlineTimer deadline(10s);
        while (!form.controls().CircleImage->isVisible() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QVERIFY(form.controls().CircleImage->isVisible());
        QTest::mouseRelease(panel, Qt::LeftButton);
        QTest::mousePress(panel, Qt::RightButton);
        QVERIFY(form.resultsPanel()->finishWriting());
        const QJsonObject ticks = sidecarOf(root.results().filePath(root.files().value(0)))
                                      .value(QStringLiteral("TimingEvidence"))
                                      .toObject()
                                      .value(QStringLiteral("TimerLatenessMs"))
                                      .toObject();
        QVERIFY(ticks.value(QStringLiteral("Ticks")).toInt() > 0);
        // Counted from the wrong moment, the ticks after the hold-up would count as early by most
        // of a period; Windows' timer keeps whole milliseconds, and ticks up to one early.
        QVERIFY2(ticks.value(QStringLiteral("Median")).toDouble(-1) > -1,
                 QJsonDocument(ticks).toJson(QJsonDocument::Compact).constData());
    }

    void commaLocaleKeepsPointsInTheFile() {
        DataRoot root;
        FakeClock clock;
        TMainForm form(clock, QStringLiteral(","));
        form.settings().setDelayForStimulusShowupStart(300);
        form.settings().setDelayForStimulusShowupEnd(300);
        QWidget *panel = form.controls().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        clock.advance(301ms);
        form.Timer1Timer();
        clock.advance(312456us);
        QTest::mouseRelease(panel, Qt::LeftButton);
        clock.advance(198770us);
        QTest::mousePress(panel, Qt::RightButton);
        QVERIFY(form.resultsPanel()->finishWriting());

        QCOMPARE(ShownTable(form).cell(1, 1), QStringLiteral("312,456"));
        form.controls().CopyDataToClipboardButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\t312,456\t198,77 \r\n"));
        QCOMPARE(root.onlyFile(), QByteArray("1,312.456,198.77\n"));
    }

    void newMeasurementStartsANewFileAtItsFirstRow() {
        DataRoot root;
        TestWindow w;
        w.buildDataPage();
        w.trial(200ms, 100ms);
        w.ui().ClearDataTableButton->click();
        QCOMPARE(root.files().size(), 1); // nothing recorded yet in the new series
        w.trial(210ms, 110ms);
        QStringList contents;
        for (const QString &name : root.files())
            contents << QString::fromLatin1(tableColumnsOf(root.results().filePath(name)));
        QCOMPARE(contents,
                 (QStringList{QStringLiteral("1,200,100\n"), QStringLiteral("1,210,110\n")}));
    }

    void savingSwitchedOffWritesNothing() {
        DataRoot root;
        TestWindow w;
        w.openOptions();
        w.ui().AutoSaveResultsCheckBox->setChecked(false);
        w.open(w.ui().TabItemExperiment);
        w.trial(200ms, 100ms);
        QVERIFY(root.files().isEmpty());
        QCOMPARE(w.row(1).first(), QStringLiteral("1"));
    }

    void unwritableResultsFolderIsToldAndTheSeriesGoesOn() {
        QTemporaryDir dir;
        qputenv(dataRootVariable, QFile::encodeName(regularFileIn(dir)));
        TestWindow w;
        w.buildDataPage();
        w.form.settings().setNumberOfMeasurements(2);
        w.trial(200ms, 100ms);
        w.trial(220ms, 120ms);
        QVERIFY(!w.ui().Timer1->isActive()); // the series completed
        QVERIFY(w.form.resultsPanel()->fileLine()->text().startsWith(
            QStringLiteral("Saving failed: ")));
        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("1\t200\t100 \r\n2\t220\t120 \r\n"));
    }

    // Saving fails, so the table holds the only copy of the rows: starting a new measurement or
    // closing the window asks first, and drops nothing the user did not choose to drop.
    void unsavedRowsAreDroppedOnlyWhenTheUserSaysSo_data() {
        QTest::addColumn<bool>("closing");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("dropped");
        for (const bool closing : {false, true}) {
            const char *action = closing ? "close" : "new measurement";
            QTest::addRow("%s, cancel", action) << closing << QStringLiteral("Cancel") << false;
            QTest::addRow("%s, discard", action) << closing << QStringLiteral("Discard") << true;
            QTest::addRow("%s, save elsewhere", action)
                << closing << QStringLiteral("Save elsewhere...") << true;
        }
    }
    void unsavedRowsAreDroppedOnlyWhenTheUserSaysSo() {
        QFETCH(bool, closing);
        QFETCH(QString, answer);
        QFETCH(bool, dropped);
        QTemporaryDir dir;
        qputenv(dataRootVariable, QFile::encodeName(regularFileIn(dir)));
        TestWindow w;
        w.buildDataPage();
        w.trial(200ms, 100ms);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.csv"));
        // The file chooser comes up once the message is answered.
        ModalAnswer chooser([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (files) {
                // Typed into the name field, as a user would.
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(elsewhere);
                static_cast<QDialog *>(files)->accept();
            }
            return files != nullptr;
        });
        ModalAnswer modal([&](QWidget *box) { return ModalAnswer::clickButton(box, answer); });
        if (closing)
            w.form.close();
        else
            w.ui().ClearDataTableButton->click();

        QCOMPARE(modal.texts.size(), 1);
        QVERIFY(modal.texts.first().contains(QStringLiteral("not saved")));
        QVERIFY(modal.texts.first().contains(closing ? QStringLiteral("lost when the window closes")
                                                     : QStringLiteral("emptied")));
        QCOMPARE(closing ? !w.form.isVisible() : w.row(1).first().isEmpty(), dropped);
        QFile saved(elsewhere);
        QCOMPARE(saved.open(QIODevice::ReadOnly), answer.startsWith(QStringLiteral("Save")));
        if (saved.isOpen())
            QCOMPARE(saved.readAll(), csvHeader + "1,200,100\n");
    }

    // On a small screen a failure's long line (path and reason) is shown whole, on more lines,
    // inside the page.
    void fileLineIsShownWholeOnASmallScreen() {
        QTemporaryDir dir;
        const QString deep = dir.filePath(QStringLiteral("a-rather-long-folder-name-for-a-lab/") +
                                          QStringLiteral("participants-of-the-spring-study"));
        QDir().mkpath(deep);
        // A regular file where the data folder should be: saving fails with its whole path.
        QFile blocker(QDir(deep).filePath(QStringLiteral("data")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        qputenv(dataRootVariable, QFile::encodeName(blocker.fileName()));
        TestWindow w;
        w.form.showNormal();
        w.form.resize(1024, 768);
        w.trial(200ms, 100ms);
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QLabel *line = w.form.resultsPanel()->fileLine();
        QVERIFY(line->text().startsWith(QStringLiteral("Saving failed: ")));
        const QRect needed = line->fontMetrics().boundingRect(QRect(0, 0, line->width(), 10000),
                                                              Qt::TextWordWrap, line->text());
        QVERIFY2(needed.height() > line->fontMetrics().height(), "the text fits on one line");
        QVERIFY(line->height() >= needed.height());
        QVERIFY(line->geometry().bottom() < w.ui().TabItemData->height());
    }

    // The file line says what happens to the next measurement, from the start and after every
    // change of the switch.
    void fileLineFollowsTheSavingSwitch() {
        DataRoot root;
        ConfigRoot config("[Quillon]\r\nauto_save_results=0\r\n", root.dir.path());
        TestWindow w;
        QLabel *line = w.form.resultsPanel()->fileLine();
        const QString off = QStringLiteral("Measurements are not saved automatically");
        QVERIFY2(line->text().startsWith(off), qPrintable(line->text()));

        w.openOptions();
        w.ui().AutoSaveResultsCheckBox->setChecked(true);
        QVERIFY2(line->text().startsWith(QStringLiteral("Each measurement will be saved in")),
                 qPrintable(line->text()));
        w.open(w.ui().TabItemExperiment);
        w.trial(200ms, 100ms);
        const QString file =
            QDir::toNativeSeparators(root.results().filePath(root.files().first()));
        QCOMPARE(line->text(), QStringLiteral("Saving each measurement to %1").arg(file));

        w.openOptions();
        w.ui().AutoSaveResultsCheckBox->setChecked(false);
        QVERIFY2(line->text().startsWith(off), qPrintable(line->text()));
        QVERIFY2(line->text().contains(file), qPrintable(line->text())); // where the rows are
        w.open(w.ui().TabItemExperiment);
        w.trial(210ms, 110ms);
        QCOMPARE(root.onlyFile(), QByteArray("1,200,100\n"));
    }

    // A failed sync may have cost the file rows the kernel dropped: the Data page names that
    // file, and the whole series goes on in a fresh one.
    void failedSyncIsToldAndTheSeriesIsWrittenAnew() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        const QString first = root.files().first();
        failNextSyncs(1);
        w.trial(210ms, 110ms);
        QCOMPARE(root.files().size(), 2);
        const QString fresh = root.files().last();
        QCOMPARE(tableColumnsOf(root.results().filePath(fresh)),
                 QByteArray("1,200,100\n2,210,110\n"));
        const QString line = w.form.resultsPanel()->fileLine()->text();
        QVERIFY2(line.startsWith(QStringLiteral("Saving each measurement to")) &&
                     line.contains(QDir::toNativeSeparators(fresh)) &&
                     line.contains(QDir::toNativeSeparators(first) +
                                   QStringLiteral(" could not be synced")),
                 qPrintable(line));
    }

    // "Save data..." onto the file the series is being written to, by its name or through a
    // link, is refused: a replacement would take the name, and the rows still to come would go
    // to the replaced file.
    void saveDataOntoTheRecordedFileIsRefused() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        const QString recorded = root.results().filePath(root.files().first());
        QStringList targets{recorded, QDir::toNativeSeparators(recorded)};
        // A symbolic link needs a privilege on Windows (QFile::link makes a shortcut there).
#ifdef Q_OS_UNIX
        const QString link = root.dir.filePath(QStringLiteral("link.tsv"));
        QVERIFY(QFile::link(recorded, link));
        targets << link;
#endif
        for (const QString &target : targets) {
            const QString error = w.form.resultsPanel()->saveDataTo(target).reason();
            QVERIFY2(error.contains(QStringLiteral("being saved to")), qPrintable(error));
        }
        w.trial(210ms, 110ms);
        QCOMPARE(root.onlyFile(), QByteArray("1,200,100\n2,210,110\n"));
    }

    void anticipationsAreMarkedAndKept_data() {
        QTest::addColumn<int>("stimulusUs");
        QTest::addColumn<bool>("marked");
        QTest::newRow("99.999 ms") << 99999 << true;
        QTest::newRow("100 ms") << 100000 << false;
    }
    void anticipationsAreMarkedAndKept() {
        QFETCH(int, stimulusUs);
        QFETCH(bool, marked);
        DataRoot root;
        TestWindow w;
        w.buildDataPage();
        w.trial(std::chrono::microseconds(stimulusUs), 100ms);
        QVERIFY(w.form.resultsPanel()->finishWriting()); // on disk: a tooltip is the mark's alone
        const ShownTable table = w.table();
        QCOMPARE(!table.data(1, 1, Qt::ToolTipRole).toString().isEmpty(), marked);
        QCOMPARE(table.data(1, 1, Qt::BackgroundRole).isValid(), marked);
        QCOMPARE(table.cell(1, 1), marked ? QStringLiteral("99.999") : QStringLiteral("100"));
        QVERIFY(w.form.resultsPanel()->summary()->text().contains(
            QStringLiteral("Anticipations (stimulus below 100 ms): %1").arg(marked ? 1 : 0)));

        // A new series leaves no mark behind.
        w.ui().ClearDataTableButton->click();
        w.trial(300ms, 100ms);
        QVERIFY(w.form.resultsPanel()->finishWriting());
        QVERIFY(table.data(1, 1, Qt::ToolTipRole).toString().isEmpty());
        QVERIFY(!table.data(1, 1, Qt::BackgroundRole).isValid());
    }

    void summaryAndPlotFollowTheSeries() {
        DataRoot root;
        TestWindow w;
        w.buildDataPage();
        ReactionTimePlot *plot = w.form.resultsPanel()->plot();
        const QImage empty = plot->grab().toImage();
        QVERIFY(!empty.isNull());
        w.trial(200ms, 100ms);
        w.trial(300ms, 200ms);
        QVERIFY(w.form.resultsPanel()->summary()->text().contains(QStringLiteral("mean 250")));
        QVERIFY(plot->grab().toImage() != empty);
        w.ui().ClearDataTableButton->click();
        w.settle();
        QCOMPARE(plot->grab().toImage(), empty);
        QVERIFY(!w.form.resultsPanel()->summary()->text().contains(QStringLiteral("mean 250")));
    }

    // Rows a full disk held back are in the file once the window is gone, when the disk has room
    // again by then: the Data page, and its recorder, go before the widgets and the state it
    // reads, and take their last try on the way.
    void rowsHeldBackAreWrittenWhenTheWindowGoes() {
        SmallTmpfs disk(64 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        qputenv(dataRootVariable, QFile::encodeName(disk.path()));
        auto w = std::make_unique<TestWindow>();
        w->form.settings().setNumberOfMeasurements(1000);
        w->trial(200ms, 100ms);
        const QDir results(disk.filePath(QStringLiteral("Tarnwell/Quillon/results")));
        const QStringList names = seriesFilesBelow(results.path());
        QCOMPARE(names.size(), 1);
        QVERIFY(disk.fill());
        // The file's last page still takes rows: the disk refuses one only beyond it.
        QByteArray expected = "1,200,100\n";
        int number = 1;
        QLabel *line = w->form.resultsPanel()->fileLine();
        while (!line->text().startsWith(QStringLiteral("Saving failed")) && number < 1000) {
            w->trial(210ms, 110ms);
            expected += QByteArray::number(++number) + ",210,110\n";
        }
        QVERIFY2(line->text().contains(QStringLiteral("No space left")), qPrintable(line->text()));

        disk.makeRoom();
        w.reset();
        QCOMPARE(tableColumnsOf(results.filePath(names.first())), expected);
    }

    // The series' sidecar, as the disk has it after the series' end: the options may change the
    // number of measurements meanwhile, and the trial engine's completion is what the file says.
    void sidecarFollowsTheNumberInForce_data() {
        QTest::addColumn<int>("atStart");
        QTest::addColumn<int>("afterFirstRow");
        QTest::addColumn<int>("rows");
        QTest::newRow("raised from 2 to 3") << 2 << 3 << 3;
        QTest::newRow("lowered from 4 to 2") << 4 << 2 << 2;
    }
    void sidecarFollowsTheNumberInForce() {
        QFETCH(int, atStart);
        QFETCH(int, afterFirstRow);
        QFETCH(int, rows);
        DataRoot root;
        TestWindow w;
        w.form.settings().setNumberOfMeasurements(atStart);
        w.trial(200ms, 100ms);
        w.form.settings().setNumberOfMeasurements(afterFirstRow);
        for (int row = 2; w.ui().Timer1->isActive() && row <= 10; ++row)
            w.trial(200ms, 100ms);
        w.settle();
        const QJsonObject sidecar = sidecarOf(root.results().filePath(root.files().first()));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(rows));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
        QCOMPARE(sidecar.value(QStringLiteral("NumberOfMeasurements")), QJsonValue(afterFirstRow));
        QCOMPARE(sidecar.value(QStringLiteral("NumberOfMeasurementsAtStart")), QJsonValue(atStart));
        QVERIFY(!sidecar.value(QStringLiteral("EndTime")).toString().startsWith(u'n'));
    }

    // The sidecar's start time is the zero of the onsets: the moment the series started (here
    // the window made), not when the Data page or the file came later.
    void startTimeIsTheSeriesStart() {
        DataRoot root;
        FakeClock clock;
        const QDateTime before = QDateTime::currentDateTime();
        TMainForm form(clock, QStringLiteral("."));
        const QDateTime made = QDateTime::currentDateTime();
        form.settings().setDelayForStimulusShowupStart(300);
        form.settings().setDelayForStimulusShowupEnd(300);
        form.show();
        // The first paint, after which the main menu is made and the results folder looked at:
        // neither is part of the series' start.
        QVERIFY2(QTest::qWaitFor([&] { return form.controls().MainMenu != nullptr; }, 30000),
                 "the window's first paint");
        QWidget *panel = form.controls().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        clock.advance(301ms);
        form.Timer1Timer();
        QTest::mouseRelease(panel, Qt::LeftButton);
        QTest::mousePress(panel, Qt::RightButton);
        QVERIFY(form.resultsPanel()->finishWriting());
        const QJsonObject sidecar = sidecarOf(root.results().filePath(root.files().first()));
        const QDateTime start = QDateTime::fromString(
            sidecar.value(QStringLiteral("StartTime")).toString(), Qt::ISODateWithMs);
        QVERIFY2(start.isValid(),
                 qPrintable(sidecar.value(QStringLiteral("StartTime")).toString()));
        QVERIFY2(start >= before.addMSecs(-1) && start <= made,
                 qPrintable(QStringLiteral("%1 is not between %2 and %3")
                                .arg(start.toString(Qt::ISODateWithMs),
                                     before.toString(Qt::ISODateWithMs),
                                     made.toString(Qt::ISODateWithMs))));
    }

    // The results folder removed during a series: the Data page says so and where the series is
    // now; the whole series is there.
    void folderRemovedDuringASeriesIsToldAndWrittenAnew() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        REMOVE_FOLDER_BEING_WRITTEN(root.results().path());
        w.trial(210ms, 110ms);
        QCOMPARE(root.onlyFile(), QByteArray("1,200,100\n2,210,110\n"));
        const QString line = w.form.resultsPanel()->fileLine()->text();
        QVERIFY2(line.startsWith(QStringLiteral("Saving each measurement to")) &&
                     line.contains(QStringLiteral("went away")) &&
                     line.contains(QStringLiteral("written anew")),
                 qPrintable(line));
    }

    // The disk stalls (a share whose server does not answer): trials go on without waiting for
    // it, and closing waits for the rows and says so, until the disk answers.
    void closingWaitsForAStalledDisk() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        holdSyncs();
        // Rows while every sync waits: the window's thread never syncs, or this would not return.
        QWidget *panel = w.ui().BackgroundBlackPanel;
        for (int trial = 0; trial < 2; ++trial) {
            QTest::mousePress(panel, Qt::LeftButton);
            w.tickAfter(301ms);
            w.clock.advance(200ms);
            QTest::mouseRelease(panel, Qt::LeftButton);
            QTest::mousePress(panel, Qt::RightButton);
        }
        QCOMPARE(w.row(3).first(), QStringLiteral("3"));
        QTRY_VERIFY(syncsWaiting() > 0);

        QString told;
        ModalAnswer waiting([&](QWidget *box) {
            auto *message = qobject_cast<QMessageBox *>(box);
            if (!message)
                return false;
            told = message->text();
            releaseSyncs(); // the server answers; the message goes by itself
            return true;
        });
        w.form.close();
        QVERIFY2(told.startsWith(QStringLiteral("Waiting for the disk")), qPrintable(told));
        QVERIFY(!w.form.isVisible());
        QCOMPARE(root.onlyFile(), QByteArray("1,200,100\n2,200,0\n3,200,0\n"));
    }

    // The user stops waiting for a disk that does not answer: the rows are not safe, so the
    // question comes as for a failed disk, and cancelling keeps the window and every row.
    void stoppingTheWaitAsksBeforeRowsAreDropped() {
        DataRoot root;
        TestWindow w;
        holdSyncs();
        QWidget *panel = w.ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        w.tickAfter(301ms);
        w.clock.advance(200ms);
        QTest::mouseRelease(panel, Qt::LeftButton);
        QTest::mousePress(panel, Qt::RightButton);
        QTRY_VERIFY(syncsWaiting() > 0);

        ModalAnswer question([](QWidget *box) {
            return qobject_cast<QMessageBox *>(box) &&
                   qobject_cast<QMessageBox *>(box)->text().contains(QStringLiteral("not saved")) &&
                   ModalAnswer::clickButton(box, QStringLiteral("Cancel"));
        });
        ModalAnswer waiting([](QWidget *box) {
            return qobject_cast<QMessageBox *>(box) &&
                   qobject_cast<QMessageBox *>(box)->text().startsWith(
                       QStringLiteral("Waiting for the disk")) &&
                   ModalAnswer::clickButton(box, QStringLiteral("Stop waiting"));
        });
        w.form.close();
        QCOMPARE(question.texts.size(), 1);
        QVERIFY2(question.texts.first().contains(QStringLiteral("the disk has not answered")),
                 qPrintable(question.texts.first()));
        QVERIFY(w.form.isVisible());
        QCOMPARE(w.row(1).first(), QStringLiteral("1"));

        releaseSyncs();
        w.settle();
        w.form.close(); // nothing left to wait for or to ask
        QVERIFY(!w.form.isVisible());
        QCOMPARE(root.onlyFile(), QByteArray("1,200,0\n"));
    }

    // The table shows which rows are on disk: a row still waiting for a stalled disk is greyed
    // and says so, until its sync is done; the last series' word does not count for the next
    // one's rows while its end still waits for the disk.
    void rowsNotOnDiskYetAreGreyed() {
        DataRoot root;
        TestWindow w;
        const auto released = qScopeGuard(releaseSyncs); // before the window waits for its rows
        w.buildDataPage();
        w.trial(200ms, 100ms);
        QCOMPARE(diskMarks(w), QStringLiteral("-"));
        holdSyncs();
        trialNotWaitedFor(w);
        QTRY_VERIFY(syncsWaiting() > 0);
        QCOMPARE(diskMarks(w), QStringLiteral("-#"));
        releaseSyncs();
        w.settle();
        QCOMPARE(diskMarks(w), QStringLiteral("--"));

        holdSyncs(); // the last series' sidecar waits
        w.ui().ClearDataTableButton->click();
        QTRY_VERIFY(syncsWaiting() > 0);
        trialNotWaitedFor(w);
        QTest::keyClicks(fieldNamed(w, QStringLiteral("Participant")), QStringLiteral("p1"));
        QCOMPARE(diskMarks(w), QStringLiteral("#"));
        releaseSyncs();
        w.settle();
        QCOMPARE(diskMarks(w), QStringLiteral("-"));
        QCOMPARE(root.files().size(), 2);
    }

    // Saving switched on during a series saves the rows recorded before, so the series is whole
    // on disk and nothing is asked before a new one; switched on only after the series ended,
    // the rows recorded with saving off stay greyed and the new measurement asks first.
    void savingSwitchedOnDuringASeries_data() {
        QTest::addColumn<QString>("saving"); // the switch at each of five rows; then switched on
        QTest::addColumn<QString>("marks");  // before the new measurement
        QTest::addColumn<int>("inTheFile");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("asked");
        QTest::newRow("off for 1-3, on for 4-5")
            << QStringLiteral("---++") << QStringLiteral("-----") << 5 << true << false;
        QTest::newRow("on for 1-3, off for 4-5")
            << QStringLiteral("+++--") << QStringLiteral("---##") << 3 << false << true;
    }
    void savingSwitchedOnDuringASeries() {
        QFETCH(QString, saving);
        QFETCH(QString, marks);
        QFETCH(int, inTheFile);
        QFETCH(bool, completed);
        QFETCH(bool, asked);
        DataRoot root;
        TestWindow w;
        w.buildDataPage();
        w.form.settings().setNumberOfMeasurements(5);
        for (const QChar on : saving) {
            w.form.settings().setAutoSaveResults(on == u'+');
            w.trial(200ms, 100ms);
        }
        QVERIFY(!w.ui().Timer1->isActive()); // the series is complete
        w.form.settings().setAutoSaveResults(true);
        w.settle();
        QCOMPARE(diskMarks(w), marks);
        const QString file = root.results().filePath(root.files().value(0));
        QCOMPARE(tableColumnsOf(file).count('\n'), inTheFile);
        const QJsonObject sidecar = sidecarOf(file);
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(inTheFile));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(completed));

        ModalAnswer question(
            [](QWidget *box) { return ModalAnswer::clickButton(box, QStringLiteral("Cancel")); });
        w.ui().ClearDataTableButton->click();
        QCOMPARE(question.texts.size(), asked ? 1 : 0);
        if (asked)
            QVERIFY2(question.texts.first().contains(QStringLiteral("saving was off")),
                     qPrintable(question.texts.first()));
        QCOMPARE(w.row(5).first().isEmpty(), !asked); // cancelled, the rows stay
    }

    // "Save data...", through its button and the file dialog: TSV with every column for a name
    // ending in .tsv, else the table's three columns as CSV. A folder is refused.
    void saveDataWritesTheSeries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("tsv");
        QTest::newRow("x.tsv") << QStringLiteral("x.tsv") << true;
        QTest::newRow("X.TSV") << QStringLiteral("X.TSV") << true;
        QTest::newRow("x.csv") << QStringLiteral("x.csv") << false;
    }
    void saveDataWritesTheSeries() {
        QFETCH(QString, name);
        QFETCH(bool, tsv);
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        w.trial(99999us, 110ms);
        const QString path = root.dir.filePath(name);
        ModalAnswer chooser([&](QWidget *dialog) {
            auto *files = qobject_cast<QFileDialog *>(dialog);
            if (files) {
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
                static_cast<QDialog *>(files)->accept();
            }
            return files != nullptr;
        });
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        w.form.resultsPanel()->saveDataButton()->click();

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (tsv) {
            QVERIFY2(bytes.startsWith(resultsHeader(ResultsFormat::Tsv)), bytes.constData());
            QCOMPARE(tableColumns(bytes), QByteArray("1,200,100\n2,99.999,110\n"));
            // The anticipation column says which.
            const QList<QByteArray> lines = bytes.split('\n');
            QVERIFY2(lines[1].split('\t').contains("false") &&
                         lines[2].split('\t').contains("true"),
                     bytes.constData());
        } else {
            QCOMPARE(bytes, csvHeader + "1,200,100\n2,99.999,110\n");
        }
        QVERIFY(!w.form.resultsPanel()->saveDataTo(root.dir.path()).ok()); // a folder
    }

    // "Save data..." starts in the user's documents, then where the user last saved; a place
    // inside the results dataset is refused with the reason, and the dialog comes again.
    void saveDataProposesAFolderOutsideTheDataset() {
        DataRoot root;
        // No folders of the user's named in the configuration: the documents are in the home, the
        // test's own. Windows has them where the registry says, and its settings share the data
        // root, which must stay the one the results are looked for in.
        ConfigRoot config({}, root.dir.path());
        const QByteArray home = qgetenv("HOME");
        const auto homeBack = qScopeGuard([&] { qputenv("HOME", home); });
        qputenv("HOME", QFile::encodeName(root.dir.path()));
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
#ifndef Q_OS_WIN
        QCOMPARE(documents, root.dir.filePath(QStringLiteral("Documents")));
#endif
        const QString elsewhere = root.dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(QDir().mkpath(documents) && QDir().mkpath(elsewhere));
        TestWindow w;
        w.trial(200ms, 100ms);

        // Typed into each file dialog in turn; none left: cancelled.
        QStringList typed{root.results().filePath(QStringLiteral("series.csv")),
                          QDir(elsewhere).filePath(QStringLiteral("mine.csv"))};
        QStringList proposed;
        QStringList told;
        ModalAnswer user([&](QWidget *modal) {
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                // As the system spells it, whichever way each side spelt it.
                proposed << QFileInfo(files->directory().absolutePath()).canonicalFilePath();
                if (typed.isEmpty()) {
                    files->reject();
                    return false;
                }
                files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))
                    ->setText(typed.takeFirst());
                static_cast<QDialog *>(files)->accept();
            } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                told << box->text();
                box->accept();
            }
            return false; // every dialog that comes is answered
        });
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        w.form.resultsPanel()->saveDataButton()->click();
        w.form.resultsPanel()->saveDataButton()->click();

        const QString realDocuments = QFileInfo(documents).canonicalFilePath();
        QCOMPARE(proposed, (QStringList{realDocuments, realDocuments,
                                        QFileInfo(elsewhere).canonicalFilePath()}));
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("inside the results folder")) &&
                     told.first().contains(QDir::toNativeSeparators(root.results().path())),
                 qPrintable(told.first()));
        QVERIFY(!QFileInfo::exists(root.results().filePath(QStringLiteral("series.csv"))));
        QFile saved(QDir(elsewhere).filePath(QStringLiteral("mine.csv")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), csvHeader + "1,200,100\n");
    }

    // A screen reader finds the two fields by their names; they start empty.
    void labelFieldsAreNamedForScreenReaders() {
        DataRoot root;
        TestWindow w;
        for (const QString &name : {QStringLiteral("Participant"), QStringLiteral("Session")}) {
            QLineEdit *field = fieldNamed(w, name);
            QVERIFY2(field, qPrintable(name));
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
            QVERIFY(accessible);
            QCOMPARE(accessible->text(QAccessible::Name), name);
            QCOMPARE(field->text(), QString());
        }
    }

    // Typed keys that would make the text something other than a label are put back at once;
    // the message says which field and what was not taken, and stays while the user types on,
    // until the field is left.
    void refusedKeysArePutBackAndToldUntilTheFieldIsLeft_data() {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("refused"); // the text the message quotes; empty for none
        QTest::newRow("participant, a hyphen")
            << QStringLiteral("Participant") << QStringLiteral("p-1") << QStringLiteral("p1")
            << QStringLiteral("p-");
        QTest::newRow("session, a space") << QStringLiteral("Session") << QStringLiteral("s 2")
                                          << QStringLiteral("s2") << QStringLiteral("s ");
        QTest::newRow("participant, an underscore first")
            << QStringLiteral("Participant") << QStringLiteral("_ab") << QStringLiteral("ab")
            << QStringLiteral("_");
        QTest::newRow("participant, an umlaut spelled out")
            << QStringLiteral("Participant") << QStringLiteral("J\u00F6rg")
            << QStringLiteral("Joerg") << QStringLiteral("J\u00F6");
        QTest::newRow("participant, a label")
            << QStringLiteral("Participant") << QStringLiteral("P07") << QStringLiteral("P07")
            << QString();
    }
    void refusedKeysArePutBackAndToldUntilTheFieldIsLeft() {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, refused);
        DataRoot root;
        TestWindow w;
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QLineEdit *field = fieldNamed(w, fieldName);
        QLineEdit *other =
            fieldNamed(w, fieldName == QLatin1String("Session") ? QStringLiteral("Participant")
                                                                : QStringLiteral("Session"));
        QVERIFY(field && other);
        w.form.activateWindow();
        if (!QTest::qWaitForWindowActive(&w.form))
            QSKIP("the window cannot be made active here, so no field can be left");
        field->setFocus();
        QVERIFY(field->hasFocus());

        // Keys with letters beyond ASCII as a keyboard layout types them.
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, field,
                                c.unicode() < 128 ? Qt::Key(c.toUpper().unicode())
                                                  : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        QCOMPARE(field->text(), kept);
        QLabel *message = w.form.resultsPanel()->labelMessage();
        QCOMPARE(message->isVisible(), !refused.isEmpty());
        if (!refused.isEmpty()) {
            QVERIFY2(message->text().startsWith(fieldName + QLatin1Char(':')) &&
                         message->text().contains(QStringLiteral("letters and digits")) &&
                         message->text().contains(QLatin1Char('"') + refused + QLatin1Char('"')),
                     qPrintable(message->text()));
            // Laid out on the page, above the summary.
            QVERIFY(message->geometry().bottom() <
                    w.form.resultsPanel()->summary()->geometry().top());
        }

        other->setFocus();
        QVERIFY(!message->isVisible());
        QCOMPARE(field->text(), kept);
    }

    // A label that differs only by case from one in the dataset is marked in its field as soon as
    // the check answers, naming the one there, and the field keeps it: the series that follows is
    // filed under nothing else (not under sub-unassigned): its rows stay in the table, unsaved,
    // and the file line says why. The same label as the dataset's is taken.
    void labelDifferingOnlyByCaseIsMarkedAndNothingFiledElsewhere_data() {
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("clash"); // the dataset's label, or empty
        QTest::newRow("participant, other case")
            << QStringLiteral("Participant") << QStringLiteral("ann") << QStringLiteral("Ann");
        QTest::newRow("participant, same case")
            << QStringLiteral("Participant") << QStringLiteral("Ann") << QString();
        QTest::newRow("session, other case")
            << QStringLiteral("Session") << QStringLiteral("PRE") << QStringLiteral("pre");
    }
    void labelDifferingOnlyByCaseIsMarkedAndNothingFiledElsewhere() {
        QFETCH(QString, fieldName);
        QFETCH(QString, typed);
        QFETCH(QString, clash);
        DataRoot root;
        QVERIFY(root.results().mkpath(QStringLiteral("sub-Ann/ses-pre/beh")));
        TestWindow w;
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QLineEdit *participant = fieldNamed(w, QStringLiteral("Participant"));
        QLineEdit *field = fieldNamed(w, fieldName);
        QVERIFY(participant && field);
        if (field != participant) {
            participant->setText(QStringLiteral("Ann"));
            Q_EMIT participant->textEdited(participant->text());
            Q_EMIT participant->editingFinished();
        }
        SeriesSession &session = w.form.seriesSession();
        QSignalSpy checked(&session, &SeriesSession::nextLabelsChecked);
        field->setText(typed);
        Q_EMIT field->textEdited(typed);
        Q_EMIT field->editingFinished(); // the field left
        QVERIFY2(checked.wait(30000), "the labels' check did not answer");

        auto *mark = field->findChild<QAction *>(fieldName + QStringLiteral("FieldCaseClashMark"));
        QVERIFY(mark);
        QLabel *message = w.form.resultsPanel()->labelMessage();
        QCOMPARE(field->text(), typed);
        QCOMPARE(mark->isVisible(), !clash.isEmpty());
        QCOMPARE(!message->isHidden(), !clash.isEmpty());
        if (!clash.isEmpty()) {
            const QString named =
                QStringLiteral("has \"%1\" already, which differs from \"%2\" only by case")
                    .arg(clash, typed);
            QVERIFY2(message->text().startsWith(fieldName + QLatin1Char(':')) &&
                         message->text().contains(named),
                     qPrintable(message->text()));
            QVERIFY2(mark->toolTip().contains(named), qPrintable(mark->toolTip()));
            QCOMPARE(field->accessibleDescription(), mark->toolTip());
        }
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial(200ms, 100ms);
        QCOMPARE(w.row(1),
                 (QStringList{QStringLiteral("1"), QStringLiteral("200"), QStringLiteral("100")}));
        const QString line = w.form.resultsPanel()->fileLine()->text();
        if (clash.isEmpty()) {
            QCOMPARE(root.files().size(), 1);
            QVERIFY2(root.files().first().startsWith(QStringLiteral("sub-Ann/")), qPrintable(line));
        } else {
            QCOMPARE(root.files(), QStringList());
            QVERIFY2(line.startsWith(QStringLiteral("Saving failed: ")) &&
                         line.contains(QLatin1Char('"') + clash + QLatin1Char('"')),
                     qPrintable(line));
            QVERIFY(!session.recorderStatus().allRowsSaved);
        }
    }

    // A pasted text is taken without what a label cannot hold, umlauts spelled out, and the
    // message says what became of each character; a text of which nothing can be taken, or that
    // would be too long, leaves the last label there and says why.
    void pastedTextIsTakenAsALabelAndEachChangeSaid() {
        DataRoot root;
        TestWindow w;
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QLineEdit *participant = fieldNamed(w, QStringLiteral("Participant"));
        QVERIFY(participant);
        QTest::keyClicks(participant, QStringLiteral("p1"));
        QLabel *message = w.form.resultsPanel()->labelMessage();
        QVERIFY(!message->isVisible());

        const QString longer = QString(QStringLiteral("\u00D6")).repeated(20); // 40 as "Oe"
        const struct {
            QString pasted;
            QString kept;
            QString said; // a part of the message; empty for none
        } pastes[] = {
            {QStringLiteral("anna-2"), QStringLiteral("anna2"),
             QStringLiteral("\"anna-2\" was taken as \"anna2\" (left out: \"-\")")},
            {QStringLiteral("J\u00F6rg M\u00FCller 01"), QStringLiteral("JoergMueller01"),
             QStringLiteral("\"J\u00F6rg M\u00FCller 01\" was taken as \"JoergMueller01\" "
                            "(written \u00F6 as oe, \u00FC as ue; left out: space)")},
            {QStringLiteral("---"), QStringLiteral("JoergMueller01"),
             QStringLiteral("\"---\" was not taken")},
            {longer, QStringLiteral("JoergMueller01"),
             QStringLiteral("\"%1\" was not taken: as \"%2\" it would be longer than 32 "
                            "characters")
                 .arg(longer, QStringLiteral("Oe").repeated(20))},
            {QStringLiteral("a").repeated(33), QStringLiteral("JoergMueller01"),
             QStringLiteral("\"%1\" was not taken: it is longer than 32 characters")
                 .arg(QStringLiteral("a").repeated(33))},
            {QStringLiteral("Jos\u00E9"), QStringLiteral("Jose"),
             QStringLiteral("\"Jos\u00E9\" was taken as \"Jose\" (written \u00E9 as e)")},
        };
        for (const auto &[pasted, kept, said] : pastes) {
            QGuiApplication::clipboard()->setText(pasted);
            participant->selectAll();
            QTest::keyClick(participant, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(participant->text(), kept);
            QVERIFY2(message->isVisible() &&
                         message->text().startsWith(
                             QStringLiteral("Participant: a label holds only letters and "
                                            "digits")) &&
                         message->text().contains(said),
                     qPrintable(message->text()));
        }
        // The label the field shows is the one that files the next series.
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial(200ms, 100ms);
        QCOMPARE(root.files(), QStringList{firstRun(QStringLiteral("Jose"))});
    }

    // A series is filed under the labels the fields held at its first row: labels typed during a
    // series file the next one, and the file line says so meanwhile.
    void labelsTypedDuringASeriesFileTheNextOne() {
        DataRoot root;
        TestWindow w;
        w.buildDataPage();
        w.trial(200ms, 100ms);
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QTest::keyClicks(fieldNamed(w, QStringLiteral("Participant")), QStringLiteral("p7"));
        QTest::keyClicks(fieldNamed(w, QStringLiteral("Session")), QStringLiteral("s2"));
        const QString line = w.form.resultsPanel()->fileLine()->text();
        QVERIFY2(line.contains(QStringLiteral("\nThe next series will be filed as sub-p7, ses-s2; "
                                              "this one keeps its labels.")),
                 qPrintable(line));
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial(210ms, 110ms);
        const QString unassigned = firstRun(QStringLiteral("unassigned"));
        QCOMPARE(root.files(), QStringList{unassigned});
        QCOMPARE(tableColumnsOf(root.results().filePath(unassigned)),
                 QByteArray("1,200,100\n2,210,110\n"));

        w.ui().ClearDataTableButton->click();
        w.trial(220ms, 120ms);
        const QString labelled = firstRun(QStringLiteral("p7"), QStringLiteral("s2"));
        QCOMPARE(root.files(), (QStringList{labelled, unassigned}));
        QCOMPARE(tableColumnsOf(root.results().filePath(labelled)), QByteArray("1,220,120\n"));
        QVERIFY2(!w.form.resultsPanel()->fileLine()->text().contains(QStringLiteral("next series")),
                 qPrintable(w.form.resultsPanel()->fileLine()->text()));
        QFile participants(root.results().filePath(QStringLiteral("participants.tsv")));
        QVERIFY(participants.open(QIODevice::ReadOnly));
        QCOMPARE(participants.readAll(), QByteArray("participant_id\nsub-unassigned\nsub-p7\n"));
    }

    // Labels belong to one sitting: the settings file never holds them, and a new window starts
    // with empty fields, filing its series as unassigned.
    void labelsAreNotKeptAcrossWindows() {
        DataRoot root;
        ConfigRoot config("[Quillon]\r\n", root.dir.path());
        const QString settingsFile = config.path();
        {
            TestWindow w;
            w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
            QTest::keyClicks(fieldNamed(w, QStringLiteral("Participant")),
                             QStringLiteral("pilot42"));
            QTest::keyClicks(fieldNamed(w, QStringLiteral("Session")), QStringLiteral("visit9"));
            w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
            w.trial(200ms, 100ms);
            w.form.close();
        }
        QFile settings(settingsFile);
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray saved = settings.readAll();
        QVERIFY2(saved.contains("delay_for_stimulus_showup_start=300"), // written at close
                 saved.constData());
        QVERIFY2(!saved.contains("pilot42") && !saved.contains("visit9"), saved.constData());

        TestWindow again;
        for (const QString &name : {QStringLiteral("Participant"), QStringLiteral("Session")})
            QCOMPARE(fieldNamed(again, name)->text(), QString());
        again.trial(210ms, 110ms);
        QCOMPARE(root.files(),
                 (QStringList{firstRun(QStringLiteral("pilot42"), QStringLiteral("visit9")),
                              firstRun(QStringLiteral("unassigned"))}));
    }
};

QTEST_MAIN(TestResultsPanel)
#include "test_results_panel.moc"
