// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesSession.h"
#include "tests/support/FailingSync.h"
#include "tests/support/MadeUpTrial.h"
#include "tests/support/SeriesFiles.h"
#include "tests/support/StalledShare.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

QJsonObject sidecarOf(const QString &tsv) {
    QFile file(QString(tsv).replace(QStringLiteral("_beh.tsv"), QStringLiteral("_beh.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

// The series without its page: what is filed where, and how each series ends, decided here.
class TestSeriesSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Labels and folder changed during a series apply to the next one; the series the engine
    // completes says so with the number of measurements then in force, the one left early does
    // not, and each is ended once.
    void labelsAndFolderCountAtTheFirstRow() {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        int numberOfMeasurements = 2;
        SeriesSession session(first, [&] {
            SeriesMethods methods;
            methods.numberOfMeasurements = numberOfMeasurements;
            return methods;
        });
        session.setNextLabels({.participant = QStringLiteral("ann"), .session = {}});
        session.record(madeUpTrial(1));
        session.setNextLabels({.participant = QStringLiteral("bob"), .session = {}});
        session.setResultsFolder(second);
        numberOfMeasurements = 3; // raised on the Options page: the series follows it
        session.record(madeUpTrial(2));
        session.record(madeUpTrial(3));
        session.complete();
        session.startNew(QDateTime::currentDateTime());
        session.record(madeUpTrial(1));
        session.startNew(QDateTime::currentDateTime()); // left after one row
        QVERIFY(session.finishWriting(30s));

        const QString ann = QDir(first).filePath(
            QStringLiteral("sub-ann/beh/sub-ann_task-reactiontime_run-1_beh.tsv"));
        QCOMPARE(seriesFilesBelow(first), QStringList{QDir(first).relativeFilePath(ann)});
        QCOMPARE(tableColumnsOf(ann), QByteArray("1,201,100\n2,202,100\n3,203,100\n"));
        const QJsonObject completed = sidecarOf(ann);
        QCOMPARE(completed.value(QStringLiteral("Completed")).toBool(), true);
        QCOMPARE(completed.value(QStringLiteral("RecordedTrials")).toInt(), 3);
        QCOMPARE(completed.value(QStringLiteral("NumberOfMeasurements")).toInt(), 3);

        const QString bob = QDir(second).filePath(
            QStringLiteral("sub-bob/beh/sub-bob_task-reactiontime_run-1_beh.tsv"));
        QCOMPARE(tableColumnsOf(bob), QByteArray("1,201,100\n"));
        QCOMPARE(sidecarOf(bob).value(QStringLiteral("Completed")).toBool(), false);
        QVERIFY(session.series().measurements().isEmpty());
    }

    // Saving switched on during a series puts the rows recorded before into the file first, in
    // order; switched off, the file keeps the rows before. The sidecar counts what the file holds:
    // it is complete only with every row of a completed series.
    void savingSwitchedDuringASeries_data() {
        QTest::addColumn<QString>("steps"); // off, on: the switch; 1..5: a row; leave, complete
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<int>("notInTheFile"); // as the sidecar's note says; 0: no note
        const QByteArray all = "1,201,100\n2,202,100\n3,203,100\n4,204,100\n5,205,100\n";
        QTest::newRow("off for 1-3, on for 4-5")
            << QStringLiteral("off 1 2 3 on 4 5 complete") << all << true << 0;
        QTest::newRow("off for 2-3 only")
            << QStringLiteral("1 off 2 3 on 4 5 complete") << all << true << 0;
        QTest::newRow("on after 3, then left")
            << QStringLiteral("off 1 2 3 on leave") << all.first(30) << false << 0;
        QTest::newRow("off for 3-5")
            << QStringLiteral("1 2 off 3 4 5 complete") << all.first(20) << false << 3;
        QTest::newRow("off for 3, then left")
            << QStringLiteral("1 2 off 3 leave") << all.first(20) << false << 1;
        QTest::newRow("on after the series completed")
            << QStringLiteral("1 2 off 3 4 5 complete on leave") << all.first(20) << false << 3;
    }
    void savingSwitchedDuringASeries() {
        QFETCH(QString, steps);
        QFETCH(QByteArray, file);
        QFETCH(bool, completed);
        QFETCH(int, notInTheFile);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesSession session(folder, [] {
            SeriesMethods methods;
            methods.numberOfMeasurements = 5;
            return methods;
        });
        for (const QString &step : steps.split(u' ')) {
            if (step == QLatin1String("off") || step == QLatin1String("on"))
                session.setAutoSave(step == QLatin1String("on"));
            else if (step == QLatin1String("complete"))
                session.complete();
            else if (step == QLatin1String("leave"))
                session.startNew(QDateTime::currentDateTime());
            else
                session.record(madeUpTrial(step.toInt()));
        }
        QVERIFY(session.finishWriting(30s));
        const QStringList files = seriesFilesBelow(folder);
        QCOMPARE(files.size(), 1);
        const QString tsv = QDir(folder).filePath(files.first());
        QCOMPARE(tableColumnsOf(tsv), file);
        const QJsonObject sidecar = sidecarOf(tsv);
        QCOMPARE(sidecar.value(QStringLiteral("RecordedTrials")).toInt(), file.count('\n'));
        QCOMPARE(sidecar.value(QStringLiteral("Completed")).toBool(), completed);
        // The frames' figures are those of the rows in the file.
        QCOMPARE(sidecar.value(QStringLiteral("TimingEvidence"))
                     .toObject()
                     .value(QStringLiteral("FramePresentation"))
                     .toObject()
                     .value(QStringLiteral("Trials"))
                     .toInt(),
                 file.count('\n'));
        const QString note = sidecar.value(QStringLiteral("RecordingNote")).toString();
        if (notInTheFile == 0)
            QVERIFY2(note.isEmpty(), qPrintable(note));
        else
            QVERIFY2(
                note.contains(
                    QStringLiteral("switched off during the series: %1 of its").arg(notInTheFile)),
                qPrintable(note));
    }

    // Saving off: the series is kept in memory only, and nothing is made on disk.
    void nothingOnDiskWithoutSaving() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesSession session(folder, [] { return SeriesMethods{}; });
        session.setAutoSave(false);
        session.record(madeUpTrial(1));
        session.complete();
        QVERIFY(session.finishWriting(30s));
        QCOMPARE(session.series().measurements().size(), 1);
        QVERIFY(session.series().isCompleted());
        QVERIFY(!QFileInfo::exists(folder));
        QVERIFY(session.state().recorder.filePath.isEmpty());
    }

    // Before a series is dropped the disk is waited for; the session then tells whether its rows
    // may go as they are, and what to ask the user when they may not: the same for a new
    // measurement and for closing, but for what becomes of the table.
    void mayTheSeriesBeDropped_data() {
        // off, on: the switch; 1..3: a row; complete; hold, release: every sync waits, or no
        // more; stalled: until a sync waits; fail: the next syncs fail; refuse: the folder may
        // not be used
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("written");   // what the wait for the disk says
        QTest::addColumn<QString>("reason"); // in the question; empty: nothing to ask
        QTest::newRow("nothing recorded") << QString() << true << QString();
        QTest::newRow("rows on disk") << QStringLiteral("1 2 complete") << true << QString();
        QTest::newRow("saving off throughout: nothing to lose that was kept")
            << QStringLiteral("off 1 2") << true << QString();
        QTest::newRow("rows not on disk: saving was off for some")
            << QStringLiteral("1 off 2 complete on") << true
            << QStringLiteral("saving was off when some were recorded");
        QTest::newRow("writer still busy")
            << QStringLiteral("hold 1 stalled") << false
            << QStringLiteral("the disk has not answered; the last rows are still waiting to be "
                              "written to ");
        QTest::newRow("writer busy, then the disk answers")
            << QStringLiteral("hold 1 stalled release") << true << QString();
        // The step that fails is the system's (a folder's sync on Linux, the file's on Windows);
        // the disk's own words are in the question either way.
        QTest::newRow("a failed disk")
            << QStringLiteral("fail 1") << true << QStringLiteral("Input/output error");
        QTest::newRow("a folder that may not be used")
            << QStringLiteral("refuse 1") << true << QStringLiteral("no folder for you");
    }
    void mayTheSeriesBeDropped() {
        QFETCH(QString, steps);
        QFETCH(bool, written);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesSession session(folder, [] { return SeriesMethods{}; });
        // Before the session goes, which waits for its writer's thread.
        const auto released = qScopeGuard([] {
            releaseSyncs();
            failNextSyncs(0);
        });
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            if (step == QLatin1String("off") || step == QLatin1String("on"))
                session.setAutoSave(step == QLatin1String("on"));
            else if (step == QLatin1String("complete"))
                session.complete();
            else if (step == QLatin1String("hold"))
                holdSyncs();
            else if (step == QLatin1String("stalled"))
                QVERIFY2(QTest::qWaitFor([] { return syncsWaiting() > 0; }, 30000),
                         "the row's sync never reached the disk");
            else if (step == QLatin1String("release"))
                releaseSyncs();
            else if (step == QLatin1String("fail"))
                failNextSyncs(1000);
            else if (step == QLatin1String("refuse"))
                session.refuseResultsFolder(QStringLiteral("no folder for you"));
            else
                session.record(madeUpTrial(step.toInt()));
        }
        // Held syncs never finish: a short wait is certain to fail, a long one bounds the others.
        QCOMPARE(session.waitForDisk(written ? 30s : 100ms), written);
        const std::optional<QString> emptied =
            session.unsavedQuestion(SeriesSession::Dropping::NewMeasurement);
        const std::optional<QString> lost =
            session.unsavedQuestion(SeriesSession::Dropping::Closing);
        QCOMPARE(emptied.has_value(), !reason.isEmpty());
        QCOMPARE(lost.has_value(), !reason.isEmpty());
        if (emptied) {
            QVERIFY2(emptied->startsWith(QStringLiteral("Measurements of this series are not "
                                                        "saved on disk (")) &&
                         emptied->contains(reason),
                     qPrintable(*emptied));
            QVERIFY2(emptied->endsWith(QStringLiteral(". The table holds the only copy and is "
                                                      "emptied by the new measurement.")),
                     qPrintable(*emptied));
            QVERIFY2(lost->endsWith(QStringLiteral(". The table holds the only copy and is lost "
                                                   "when the window closes.")),
                     qPrintable(*lost));
        }
        // Closing waits for the series' last word, unless the disk was given up on already.
        QCOMPARE(session.close(), written);
    }

    // The disk answers on the session's threads, late when a share stalls: an answer about the
    // folder or the labels set before is not taken for the ones set since.
    void answersAboutWhatWasSetBeforeAreNotTaken() {
        StalledShare share;
        SKIP_UNLESS_SHARED(share);
        QVERIFY(QDir(share.served()).mkpath(QStringLiteral("study/sub-Ann/beh")));
        QTemporaryDir local;
        SeriesSession session(share.mounted() + QStringLiteral("/study"),
                              [] { return SeriesMethods{}; });
        QStringList answers; // each answer taken: what it was about, and what it said
        connect(&session, &SeriesSession::resultsFolderChecked, this,
                [&](const QString &folder, const QString &problem) {
                    answers << QStringLiteral("folder %1: %2").arg(folder, problem);
                });
        connect(&session, &SeriesSession::nextLabelsChecked, this, [&] {
            const std::optional<LabelCaseClash> clash = session.nextLabelsCaseClash();
            answers << QStringLiteral("labels in %1: %2")
                           .arg(session.resultsFolder(), clash ? clash->existing : QString());
        });
        // Each question is with the share, held, before the next thing is set.
        const auto askedWhileHeld = [&share](const std::function<void()> &ask) {
            share.hold();
            const StalledShare::Waiting before = share.waiting();
            ask();
            return QTest::qWaitFor([&] { return share.askedSince(before); }, 30000);
        };
        const QString study = session.resultsFolder();
        QVERIFY2(askedWhileHeld([&] {
                     session.setNextLabels({.participant = QStringLiteral("ann"), .session = {}});
                 }),
                 "the labels' check did not reach the share");
        session.setNextLabels({.participant = QStringLiteral("bob"), .session = {}});
        share.release();
        QVERIFY2(QTest::qWaitFor([&] { return !answers.isEmpty(); }, 30000),
                 "the labels' check did not answer");
        QCOMPARE(answers, QStringList{QStringLiteral("labels in %1: ").arg(study)});

        answers.clear();
        QVERIFY2(askedWhileHeld([&] { session.checkResultsFolder(); }),
                 "the folder's try did not reach the share");
        session.setResultsFolder(local.path());
        session.checkResultsFolder();
        share.release();
        QVERIFY2(QTest::qWaitFor([&] { return answers.size() >= 2; }, 30000),
                 qPrintable(answers.join(QStringLiteral("; "))));
        answers.sort();
        QCOMPARE(answers, (QStringList{QStringLiteral("folder %1: ").arg(local.path()),
                                       QStringLiteral("labels in %1: ").arg(local.path())}));
        QVERIFY(!share.releasedByWatchdog());
    }

    // A session goes at once while one of its questions waits for a stalled share, as when the
    // window is closed then: the question's thread is left to finish alone.
    void sessionGoesWhileItsQuestionWaitsForTheShare() {
        StalledShare share;
        SKIP_UNLESS_SHARED(share);
        QVERIFY(QDir(share.served()).mkpath(QStringLiteral("study")));
        {
            SeriesSession session(share.mounted() + QStringLiteral("/study"),
                                  [] { return SeriesMethods{}; });
            share.hold();
            const StalledShare::Waiting before = share.waiting();
            session.setNextLabels({.participant = QStringLiteral("ann"), .session = {}});
            QVERIFY2(QTest::qWaitFor([&] { return share.askedSince(before); }, 30000),
                     "the labels' check did not reach the share");
        }
        QVERIFY2(share.isHeld() && !share.releasedByWatchdog(),
                 "the session waited for the share until the watchdog released it");
    }
};

QTEST_MAIN(TestSeriesSession)
#include "test_series_session.moc"
