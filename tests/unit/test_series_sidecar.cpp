// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ResultsFormat.h"
#include "results/SeriesRecorder.h"
#include "results/TimingSummary.h"
#include "tests/support/FailingSync.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

RecordedMeasurement trial(int number) {
    RecordedMeasurement row;
    row.number = number;
    row.stimulusMs = 250 + number;
    row.secondButtonMs = 120;
    return row;
}

QString sidecarPath(QString tsv) {
    return tsv.replace(QStringLiteral("_beh.tsv"), QStringLiteral("_beh.json"));
}

// The sidecar next to a series' TSV, parsed; *problem says why when it does not parse.
QJsonObject sidecarOf(const QString &tsv, QString *problem) {
    const QString path = sidecarPath(tsv);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents(path), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        *problem = QStringLiteral("%1 does not parse: %2").arg(path, error.errorString());
    return document.object();
}

#define SIDECAR(tsv, into)                                                                         \
    do {                                                                                           \
        QString problem;                                                                           \
        into = sidecarOf(tsv, &problem);                                                           \
        QVERIFY2(problem.isEmpty(), qPrintable(problem));                                          \
    } while (false)

QString text(const QJsonObject &sidecar, const char *key) {
    return sidecar.value(QLatin1String(key)).toString(QStringLiteral("<not a text>"));
}

} // namespace

class TestSeriesSidecar : public QObject {
    Q_OBJECT

    SeriesSetup m_setup;
    QDateTime m_now;

    // The trial engine's word that the series is complete, with the number in force then.
    SeriesEnd completed(int numberOfMeasurements = 3) const {
        return {.time = m_now,
                .completed = true,
                .numberOfMeasurements = numberOfMeasurements,
                .schedulingLevel = {},
                .timing = {}};
    }

    std::unique_ptr<SeriesRecorder> recorder(const QString &folder) {
        return std::make_unique<SeriesRecorder>(
            folder, [this] { return m_setup; }, [this] { return m_now; });
    }

private Q_SLOTS:
    void init() {
        m_setup = {};
        m_setup.methods.numberOfMeasurements = 3;
        m_setup.methods.minimumDelayMs = 1000;
        m_setup.methods.maximumDelayMs = 3000;
        m_setup.methods.stimulusColour = QStringLiteral("#ff0000");
        m_setup.methods.refreshRateHz = 59.95;
        m_setup.methods.displayServer = QStringLiteral("Wayland (sway)");
        m_setup.start =
            QDateTime(QDate(2026, 12, 16), QTime(9, 30, 5, 123), Qt::OffsetFromUTC, 3600);
        m_now = m_setup.start.addSecs(60);
    }

    // After the first row the sidecar is whole and says what a program killed now would leave:
    // the series not completed, no end time, the trials so far; and how it was measured.
    void firstRowLeavesAnUnfinishedSidecar() {
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QJsonObject sidecar;
        SIDECAR(series->filePath(), sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(false));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("n/a"));
        QCOMPARE(text(sidecar, "StartTime"), QStringLiteral("2026-12-16T09:30:05.123+01:00"));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(1));
        QCOMPARE(text(sidecar, "TaskName"), QStringLiteral("reactiontime"));
        QCOMPARE(sidecar.value(QStringLiteral("NumberOfMeasurements")), QJsonValue(3));
        QCOMPARE(sidecar.value(QStringLiteral("DelayMinimumMs")), QJsonValue(1000));
        QCOMPARE(sidecar.value(QStringLiteral("DelayMaximumMs")), QJsonValue(3000));
        QCOMPARE(text(sidecar, "StimulusColour"), QStringLiteral("#ff0000"));
        const QJsonObject screen = sidecar.value(QStringLiteral("Screen")).toObject();
        QCOMPARE(screen.value(QStringLiteral("RefreshRateHz")), QJsonValue(59.95));
        QCOMPARE(text(screen, "DisplayServer"), QStringLiteral("Wayland (sway)"));
        QVERIFY(!sidecar.contains(QStringLiteral("RecordingNote")));

        // Rows before the last leave it as it is.
        const QByteArray first = contents(sidecarPath(series->filePath()));
        m_now = m_now.addSecs(5);
        QVERIFY(series->append(trial(2)).ok());
        QCOMPARE(contents(sidecarPath(series->filePath())), first);
    }

    // The series' last measurement completes it: its end time is that row's, with its offset
    // from UTC written out (+00:00 too), and stays when the series is left later.
    void lastRowCompletesTheSeries_data() {
        QTest::addColumn<int>("offsetSeconds");
        QTest::addColumn<QString>("end");
        QTest::newRow("an hour east") << 3600 << QStringLiteral("2026-12-16T09:45:00.250+01:00");
        QTest::newRow("UTC") << 0 << QStringLiteral("2026-12-16T09:45:00.250+00:00");
        QTest::newRow("half an hour east")
            << 19800 << QStringLiteral("2026-12-16T09:45:00.250+05:30");
        QTest::newRow("west, with minutes")
            << -(3 * 3600 + 30 * 60) << QStringLiteral("2026-12-16T09:45:00.250-03:30");
    }
    void lastRowCompletesTheSeries() {
        QFETCH(int, offsetSeconds);
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        for (int number = 1; number <= 2; ++number)
            QVERIFY(series->append(trial(number)).ok());
        m_now =
            QDateTime(QDate(2026, 12, 16), QTime(9, 45, 0, 250), Qt::OffsetFromUTC, offsetSeconds);
        QVERIFY(series->append(trial(3)).ok());
        series->endSeries(completed());
        const QString tsv = series->filePath();
        QJsonObject sidecar;
        SIDECAR(tsv, sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
        QTEST(text(sidecar, "EndTime"), "end");
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(3));

        m_now = m_now.addSecs(600);
        series->startNewSeries();
        SIDECAR(tsv, sidecar);
        QTEST(text(sidecar, "EndTime"), "end");
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
    }

    // A series left before its last measurement ("Start new measurement", closing the window)
    // is not completed, and says when it ended.
    void seriesLeftEarlyIsNotCompleted_data() {
        QTest::addColumn<bool>("closing");
        QTest::newRow("new measurement") << false;
        QTest::newRow("closing") << true;
    }
    void seriesLeftEarlyIsNotCompleted() {
        QFETCH(bool, closing);
        QTemporaryDir dir;
        auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QVERIFY(series->append(trial(2)).ok());
        const QString tsv = series->filePath();
        m_now = QDateTime(QDate(2026, 12, 16), QTime(9, 40), Qt::OffsetFromUTC, 3600);
        if (closing)
            series.reset();
        else
            series->startNewSeries();
        QJsonObject sidecar;
        SIDECAR(tsv, sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(false));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("2026-12-16T09:40:00.000+01:00"));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(2));
        QVERIFY(!sidecar.contains(QStringLiteral("RecordingNote")));
    }

    // The options may change the number of measurements while a series runs, and the priority
    // may drop: the sidecar's last word has the number in force when the engine completed the
    // series (and the one it started with, when they differ), the rows it really has, and the
    // lowest priority held.
    void endSaysHowTheSeriesEnded_data() {
        QTest::addColumn<int>("atStart");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("atEnd");
        QTest::newRow("as set") << 3 << 3 << 3;
        QTest::newRow("raised from 2 to 3") << 2 << 3 << 3;
        QTest::newRow("lowered from 4 to 2") << 4 << 2 << 2;
    }
    void endSaysHowTheSeriesEnded() {
        QFETCH(int, atStart);
        QFETCH(int, rows);
        QFETCH(int, atEnd);
        m_setup.methods.numberOfMeasurements = atStart;
        m_setup.methods.schedulingLevel = QStringLiteral("real-time (FIFO 5)");
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        for (int number = 1; number <= rows; ++number)
            QVERIFY(series->append(trial(number)).ok());
        SeriesEnd end = completed(atEnd);
        end.schedulingLevel = QStringLiteral("normal (real-time dropped after 150 ms busy)");
        series->endSeries(end);
        QJsonObject sidecar;
        SIDECAR(series->filePath(), sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(rows));
        QCOMPARE(sidecar.value(QStringLiteral("NumberOfMeasurements")), QJsonValue(atEnd));
        QCOMPARE(sidecar.value(QStringLiteral("NumberOfMeasurementsAtStart")),
                 atStart == atEnd ? QJsonValue(QJsonValue::Undefined) : QJsonValue(atStart));
        QCOMPARE(text(sidecar, "SchedulingLevel"), end.schedulingLevel);
    }

    // The timing evidence: "n/a" figures before anything is timed, the first row's figures, and
    // the whole series' at its end, with the verdict and its reasons.
    void timingEvidenceAtTheFirstRowAndTheEnd() {
        QString problem;
        const auto evidence = [&problem](const QString &tsv) {
            return sidecarOf(tsv, &problem).value(QStringLiteral("TimingEvidence")).toObject();
        };
        const auto spread = [](const QJsonObject &timing, const char *name) {
            return timing.value(QLatin1String(name)).toObject();
        };
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QJsonObject timing = evidence(series->filePath());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(spread(timing, "TimerLatenessMs").value(QStringLiteral("Median")),
                 QJsonValue(QStringLiteral("n/a")));
        QCOMPARE(spread(timing, "PaintMs").value(QStringLiteral("Trials")), QJsonValue(0));
        QCOMPARE(timing.value(QStringLiteral("Verdict")), QJsonValue(QStringLiteral("n/a")));
        QCOMPARE(timing.value(QStringLiteral("Reasons")), QJsonValue(QJsonArray()));

        TimingRecord record;
        for (int i = 0; i < 40; ++i)
            record.ticks.push_back({250000, 1 + i / 20});
        record.ticks.push_back({34123456, 2});
        record.paints = {{1.5, 1}, {2.25, 2}};
        SeriesEnd end = completed(2);
        end.timing = summarizeTiming(record);
        QVERIFY(series->append(trial(2)).ok());
        series->endSeries(end);
        timing = evidence(series->filePath());
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QCOMPARE(spread(timing, "TimerLatenessMs"), (QJsonObject{{QStringLiteral("Median"), 0.25},
                                                                 {QStringLiteral("P95"), 0.25},
                                                                 {QStringLiteral("Max"), 34.123},
                                                                 {QStringLiteral("Ticks"), 41}}));
        QCOMPARE(spread(timing, "PaintMs"), (QJsonObject{{QStringLiteral("Median"), 1.875},
                                                         {QStringLiteral("P95"), 2.25},
                                                         {QStringLiteral("Max"), 2.25},
                                                         {QStringLiteral("Trials"), 2}}));
        QCOMPARE(timing.value(QStringLiteral("Verdict")), QJsonValue(QStringLiteral("doubtful")));
        QCOMPARE(timing.value(QStringLiteral("Reasons")),
                 QJsonValue(QJsonArray{QStringLiteral(
                     "ticks up to 34.123 ms late: the computer was busy during trial 2")}));
    }

    // A given-up run whose note could not be written by its series' end keeps its claim: the
    // next series tries again, and the missing note is told until it is written.
    void givenUpRunsNoteOutlivesItsSeries() {
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        const QString abandoned = series->filePath();
        // A folder where its sidecar was: the note cannot replace it.
        QVERIFY(QFile::remove(sidecarPath(abandoned)));
        QVERIFY(QDir().mkdir(sidecarPath(abandoned)));
        failNextSyncs(1);
        QVERIFY(series->append(trial(2)).ok());
        failNextSyncs(0);
        series->startNewSeries();
        QVERIFY2(!series->datasetOutcome().reason().isEmpty(), "the missing note is not told");

        QVERIFY(QDir().rmdir(sidecarPath(abandoned)));
        QVERIFY(series->append(trial(1)).ok());
        QCOMPARE(series->datasetOutcome().reason(), QString());
        QJsonObject sidecar;
        SIDECAR(abandoned, sidecar);
        QVERIFY2(text(sidecar, "RecordingNote").contains(QStringLiteral("do not analyse")),
                 qPrintable(text(sidecar, "RecordingNote")));
    }

    // How the frames' times were obtained, or why there are none: the reader of a column of n/a
    // finds the reason beside the other timing evidence.
    void framePresentationSaysHowOrWhyNot_data() {
        QTest::addColumn<bool>("reported");
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QJsonObject>("expected");
        const QString present = QStringLiteral("the X server's Present extension");
        const QString feedback = QStringLiteral("the compositor's presentation-time feedback");
        const QString none = QStringLiteral("the compositor answered none");
        const QString monotonic = QStringLiteral("CLOCK_MONOTONIC");
        const QStringList flags{QStringLiteral("vsync"), QStringLiteral("hw_completion")};
        QTest::newRow("reported") << true << present << QString() << QStringList()
                                  << QJsonObject{{QStringLiteral("Reported"), true},
                                                 {QStringLiteral("Source"), present}};
        QTest::newRow("reported with its clock and flags")
            << true << feedback << monotonic << flags
            << QJsonObject{{QStringLiteral("Reported"), true},
                           {QStringLiteral("Source"), feedback},
                           {QStringLiteral("Clock"), monotonic},
                           {QStringLiteral("FrameFlags"), QJsonArray::fromStringList(flags)}};
        QTest::newRow("reported, no flag on every frame")
            << true << feedback << monotonic << QStringList()
            << QJsonObject{{QStringLiteral("Reported"), true},
                           {QStringLiteral("Source"), feedback},
                           {QStringLiteral("Clock"), monotonic},
                           {QStringLiteral("FrameFlags"), QJsonArray()}};
        // No clock for times that are not there.
        QTest::newRow("not reported")
            << false << none << monotonic << flags
            << QJsonObject{{QStringLiteral("Reported"), false}, {QStringLiteral("WhyNot"), none}};
        QTest::newRow("not known")
            << false << QString() << QString() << QStringList()
            << QJsonObject{{QStringLiteral("Reported"), false},
                           {QStringLiteral("WhyNot"), QStringLiteral("n/a")}};
    }
    void framePresentationSaysHowOrWhyNot() {
        QFETCH(bool, reported);
        QFETCH(QString, told);
        QFETCH(QString, clock);
        QFETCH(QStringList, flags);
        m_setup.methods.framesReported = reported;
        m_setup.methods.framePresentation = told;
        m_setup.methods.frameClock = clock;
        m_setup.methods.frameFlags = flags;
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QString problem;
        const QJsonObject timing = sidecarOf(series->filePath(), &problem)
                                       .value(QStringLiteral("TimingEvidence"))
                                       .toObject();
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        const QJsonObject frames = timing.value(QStringLiteral("FramePresentation")).toObject();
        QFETCH(QJsonObject, expected);
        for (const QString &key :
             {QStringLiteral("Reported"), QStringLiteral("Source"), QStringLiteral("WhyNot")})
            QCOMPARE(frames.value(key), expected.value(key));
    }

    // What the rows tell of their frames, beside how they were obtained: at the first row and
    // again at the end, with the figures of the rows then; "n/a" where nothing tells, and the
    // verdict in the words the reader of a column of n/a needs.
    void framePresentationFiguresOfTheRows() {
        const auto row = [](std::uint64_t frame, double onsetMs, double delayMs) {
            RecordedMeasurement shown = trial(int(frame));
            shown.onsetSeconds = onsetMs / 1000.0;
            shown.paintMs = 1.5;
            shown.presentationDelayMs = delayMs;
            shown.frameOutcome = FrameOutcome::shown;
            shown.presentedFrame = frame;
            return shown;
        };
        const auto frames = [](const QString &tsv) {
            QString problem;
            const QJsonObject object = sidecarOf(tsv, &problem)
                                           .value(QStringLiteral("TimingEvidence"))
                                           .toObject()
                                           .value(QStringLiteral("FramePresentation"))
                                           .toObject();
            return problem.isEmpty() ? object : QJsonObject{{QStringLiteral("problem"), problem}};
        };
        const QString late = lateFrameDefinition();
        const QJsonValue na = QStringLiteral("n/a");
        m_setup.methods.framesReported = false;
        m_setup.methods.framePresentation = QStringLiteral("the window is not shown on a display");
        m_setup.methods.presentation = summarizePresentation({trial(1)});
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QCOMPARE(
            frames(series->filePath()),
            (QJsonObject{
                {QStringLiteral("Reported"), false},
                {QStringLiteral("WhyNot"), m_setup.methods.framePresentation},
                {QStringLiteral("Trials"), 1},
                {QStringLiteral("FramesShown"), 0},
                {QStringLiteral("FramesDiscarded"), 0},
                {QStringLiteral("FramesOnAnotherClock"), 0},
                {QStringLiteral("FramesNotReported"), 1},
                {QStringLiteral("FrameIntervalMs"), na},
                {QStringLiteral("PresentationDelayMs"), QJsonObject{{QStringLiteral("Median"), na},
                                                                    {QStringLiteral("P95"), na},
                                                                    {QStringLiteral("Max"), na},
                                                                    {QStringLiteral("Trials"), 0}}},
                {QStringLiteral("LateFrames"), na},
                {QStringLiteral("LateFramesJudged"), na},
                {QStringLiteral("LateFrameMeans"), late},
                {QStringLiteral("Verdict"),
                 QStringLiteral("the display system does not report when frames are shown: "
                                "visual times include up to one frame")},
            }));

        RecordedMeasurement discarded = trial(3);
        discarded.frameOutcome = FrameOutcome::discarded;
        SeriesEnd end = completed(3);
        end.presentation =
            summarizePresentation({row(100, 1650.0, 16.7), row(220, 3650.0, 16.68333), discarded});
        QVERIFY(series->append(trial(2)).ok());
        QVERIFY(series->append(trial(3)).ok());
        series->endSeries(end);
        QJsonObject figures = frames(series->filePath());
        QCOMPARE(figures.value(QStringLiteral("Trials")), QJsonValue(3));
        QCOMPARE(figures.value(QStringLiteral("FramesShown")), QJsonValue(2));
        QCOMPARE(figures.value(QStringLiteral("FramesDiscarded")), QJsonValue(1));
        QCOMPARE(figures.value(QStringLiteral("FramesNotReported")), QJsonValue(0));
        // (3666.68333 - 1666.7) ms over 120 frames.
        QCOMPARE(figures.value(QStringLiteral("FrameIntervalMs")), QJsonValue(16.667));
        QCOMPARE(figures.value(QStringLiteral("PresentationDelayMs")),
                 QJsonValue(QJsonObject{{QStringLiteral("Median"), 16.692},
                                        {QStringLiteral("P95"), 16.7},
                                        {QStringLiteral("Max"), 16.7},
                                        {QStringLiteral("Trials"), 2}}));
        QCOMPARE(figures.value(QStringLiteral("LateFrames")), QJsonValue(0));
        QCOMPARE(figures.value(QStringLiteral("LateFramesJudged")), QJsonValue(2));
        QCOMPARE(figures.value(QStringLiteral("Verdict")),
                 QJsonValue(QStringLiteral("the display system reported the frames of 2 of 3 "
                                           "trials (1 discarded): the others' visual times "
                                           "include up to one frame")));
    }

    // Every column of the TSV, as its header names it, is described for a reader of the
    // dataset; times say their unit, and the anticipation flag its levels.
    void everyColumnIsDescribed() {
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        QJsonObject sidecar;
        SIDECAR(series->filePath(), sidecar);
        const QByteArray firstLine = contents(series->filePath()).split('\n').first();
        const QList<QByteArray> columns = firstLine.split('\t');
        QCOMPARE(columns.size(), 13);
        for (const QByteArray &column : columns) {
            const QJsonObject described = sidecar.value(QString::fromLatin1(column)).toObject();
            QVERIFY2(!text(described, "LongName").isEmpty() &&
                         !text(described, "Description").isEmpty() &&
                         !text(described, "LongName").startsWith(QLatin1Char('<')) &&
                         !text(described, "Description").startsWith(QLatin1Char('<')),
                     column.constData());
            if (column.endsWith("_ms"))
                QVERIFY2(text(described, "Units") == QLatin1String("ms"), column.constData());
        }
        QCOMPARE(text(sidecar.value(QStringLiteral("onset")).toObject(), "Units"),
                 QStringLiteral("s"));
        const QJsonObject levels = sidecar.value(QStringLiteral("anticipation"))
                                       .toObject()
                                       .value(QStringLiteral("Levels"))
                                       .toObject();
        QCOMPARE(levels.keys(), (QStringList{QStringLiteral("false"), QStringLiteral("true")}));
    }

    // A run given up after a failed sync says so in its sidecar, so no one analyses it; the
    // series goes on in the next run, whose sidecar has no such note and completes as usual.
    void givenUpRunSaysSo() {
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        const QString abandoned = series->filePath();
        failNextSyncs(1);
        const bool appended = series->append(trial(2)).ok();
        failNextSyncs(0);
        QVERIFY(appended);
        QCOMPARE(series->abandonedFile(), abandoned);
        QJsonObject sidecar;
        SIDECAR(abandoned, sidecar);
        QVERIFY2(text(sidecar, "RecordingNote").contains(QStringLiteral("do not analyse")),
                 qPrintable(text(sidecar, "RecordingNote")));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(false));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("n/a"));

        const QString next = series->filePath();
        QVERIFY(next.endsWith(QStringLiteral("_run-2_beh.tsv")));
        QVERIFY(series->append(trial(3)).ok());
        series->endSeries(completed());
        SIDECAR(next, sidecar);
        QVERIFY(!sidecar.contains(QStringLiteral("RecordingNote")));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(3));
        // The given-up run keeps its note.
        SIDECAR(abandoned, sidecar);
        QVERIFY(sidecar.contains(QStringLiteral("RecordingNote")));
    }

    // When the note itself cannot be synced (the disk fails twice in a row), the problem is told
    // until a later try, at the series' end at the latest, puts the note in.
    void givenUpRunGetsItsNoteLater() {
        QTemporaryDir dir;
        const auto series = recorder(dir.path());
        QVERIFY(series->append(trial(1)).ok());
        const QString abandoned = series->filePath();
        failNextSyncs(2); // the TSV's sync, then the note's
        QVERIFY(series->append(trial(2)).ok());
        failNextSyncs(0);
        QCOMPARE(series->abandonedFile(), abandoned);
        QVERIFY2(!series->datasetOutcome().reason().isEmpty(), "the missing note is not told");
        QJsonObject sidecar;
        SIDECAR(abandoned, sidecar);
        QVERIFY(!sidecar.contains(QStringLiteral("RecordingNote")));

        QVERIFY(series->append(trial(3)).ok());
        series->endSeries(completed());
        QCOMPARE(series->datasetOutcome().reason(), QString());
        SIDECAR(abandoned, sidecar);
        QVERIFY2(text(sidecar, "RecordingNote").contains(QStringLiteral("do not analyse")),
                 qPrintable(text(sidecar, "RecordingNote")));
    }

    // The last row fits the TSV's last page of a full disk, but its sidecar cannot be replaced:
    // the first one stays, whole, and the problem is told; once there is room again the final
    // sidecar is written when the series is left, with the end time of its last row.
    void finalSidecarWaitsForRoom() {
        SmallTmpfs disk(64 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        const auto series = recorder(disk.filePath(QStringLiteral("results")));
        QVERIFY(series->append(trial(1)).ok());
        QVERIFY(series->append(trial(2)).ok());
        const QString tsv = series->filePath();
        QVERIFY(disk.fill());
        m_now = QDateTime(QDate(2026, 12, 16), QTime(9, 45), Qt::OffsetFromUTC, 3600);
        QVERIFY(series->append(trial(3)).ok());
        series->endSeries(completed());
        QCOMPARE(series->rowsOutcome().reason(), QString());
        QVERIFY2(
            series->datasetOutcome().reason().contains(QStringLiteral("No space left on device")),
            qPrintable(series->datasetOutcome().reason()));
        QJsonObject sidecar;
        SIDECAR(tsv, sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(false));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("n/a"));

        disk.makeRoom();
        m_now = m_now.addSecs(600);
        series->startNewSeries();
        SIDECAR(tsv, sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(true));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("2026-12-16T09:45:00.000+01:00"));
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(3));
        QVERIFY(!sidecar.contains(QStringLiteral("RecordingNote")));
        QCOMPARE(series->datasetOutcome().reason(), QString());
    }

    // A series begun on a full disk gets neither its rows nor its sidecar nor the dataset's
    // files, and no file without its header either; once there is room, the next row brings
    // them all.
    void seriesBegunOnAFullDiskGetsItsSidecarOnceRowsFit() {
        SmallTmpfs disk(64 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        const QString root = disk.filePath(QStringLiteral("results"));
        const auto series = recorder(root);
        QVERIFY(disk.fill());
        QVERIFY(!series->append(trial(1)).ok());
        // The dataset's files wait for a file that holds the rows: nothing of them is tried yet.
        QCOMPARE(series->datasetOutcome().reason(), QString());
        QVERIFY2(series->rowsOutcome().reason().contains(QStringLiteral("No space left on device")),
                 qPrintable(series->rowsOutcome().reason()));
        QCOMPARE(series->filePath(), QString());
        QCOMPARE(entries(QDir(root).filePath(QStringLiteral("sub-unassigned/beh"))), QStringList());

        disk.makeRoom();
        QVERIFY(series->append(trial(2)).ok());
        QCOMPARE(series->datasetOutcome().reason(), QString());
        const QString tsv = series->filePath();
        QJsonObject sidecar;
        SIDECAR(tsv, sidecar);
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")), QJsonValue(2));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")), QJsonValue(false));
        QCOMPARE(text(sidecar, "EndTime"), QStringLiteral("n/a"));
        for (const char *shared :
             {"dataset_description.json", "README", "participants.json", "participants.tsv"})
            QVERIFY2(!contents(QDir(root).filePath(QLatin1String(shared))).isEmpty(), shared);
    }
};

QTEST_APPLESS_MAIN(TestSeriesSidecar)
#include "test_series_sidecar.moc"
