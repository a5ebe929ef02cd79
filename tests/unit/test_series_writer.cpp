// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ResultsFormat.h"
#include "results/SeriesWriter.h"
#include "tests/support/FailingSync.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/MadeUpTrial.h"
#include "tests/support/SeriesFiles.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

QByteArray table(int rows, int first = 1) {
    QByteArray lines;
    for (int number = first; number < first + rows; ++number)
        lines += QByteArray::number(number) + ',' + QByteArray::number(200 + number) + ",100\n";
    return lines;
}

SeriesSetup labelled(const char *participant) {
    SeriesSetup setup;
    setup.labels.participant = QString::fromLatin1(participant);
    return setup;
}

const SeriesEnd completed{.time = QDateTime::currentDateTime(),
                          .completed = true,
                          .numberOfMeasurements = 0,
                          .schedulingLevel = {},
                          .timing = {}};

} // namespace

class TestSeriesWriter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { releaseSyncs(); }

    // Rows handed over in a burst, series after series and folder after folder, reach their
    // files in order, each row once; the status tells the last file once everything is done.
    void rowsReachTheirFilesInOrder() {
        QTemporaryDir dir;
        const QString first = dir.filePath(QStringLiteral("first"));
        const QString second = dir.filePath(QStringLiteral("second"));
        SeriesWriter writer;
        for (int number = 1; number <= 50; ++number)
            writer.append(first, labelled("ann"), madeUpTrial(number));
        writer.endSeries(completed);
        writer.startNewSeries();
        // The folder and labels count at a series' first row only.
        writer.append(second, labelled("bob"), madeUpTrial(1));
        writer.append(first, labelled("cat"), madeUpTrial(2));
        QVERIFY(writer.waitUntilDone(30s));
        QCOMPARE(writer.pending(), 0);
        QCOMPARE(
            seriesFilesBelow(first),
            QStringList{QStringLiteral("sub-ann/beh/sub-ann_task-reactiontime_run-1_beh.tsv")});
        QCOMPARE(tableColumnsOf(QDir(first).filePath(seriesFilesBelow(first).first())), table(50));
        const RecorderStatus status = writer.status();
        QCOMPARE(status.folder, second);
        QCOMPARE(status.labels.participant, QStringLiteral("bob"));
        QVERIFY(status.allRowsSaved);
        QCOMPARE(tableColumnsOf(status.filePath), table(2));
    }

    // A disk that stalls holds the writer, not the one handing rows over: append returns while
    // the sync waits, the rows queue up, and once the disk answers every one is written.
    void stalledDiskDoesNotHoldTheCaller() {
        QTemporaryDir dir;
        SeriesWriter writer;
        QSignalSpy told(&writer, &SeriesWriter::statusChanged);
        holdSyncs();
        for (int number = 1; number <= 3; ++number)
            writer.append(dir.path(), labelled("ann"), madeUpTrial(number));
        QTRY_VERIFY(syncsWaiting() > 0);
        QVERIFY(!writer.waitUntilDone(50ms));
        QCOMPARE(writer.pending(), 3);
        QVERIFY(writer.status().filePath.isEmpty()); // nothing is said to be saved yet

        releaseSyncs();
        QVERIFY(writer.waitUntilDone(30s));
        QTRY_COMPARE(told.size(), 3); // one word per step, delivered to this thread
        QVERIFY(writer.status().allRowsSaved);
        QCOMPARE(tableColumnsOf(writer.status().filePath), table(3));
    }

    // Another station keeps the dataset's lock (stopped, or its share gone): the series' file is
    // made and every row written all the same, the writer tells at once, while it waits, that
    // participants.tsv waits for the lock (naming it), a row handed over meanwhile is not held
    // back behind the wait, and the table gets its row as soon as the lock is given back.
    void lockHeldElsewhereHoldsNoRowBack() {
#ifndef Q_OS_UNIX
        QSKIP("the other station's process is forked, which this system cannot do");
#else
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("study"));
        QVERIFY(QDir().mkpath(root));
        const QString lockFile = QDir(root).filePath(datasetLockName());
        const QString participants = QDir(root).filePath(QStringLiteral("participants.tsv"));
        // Patient enough that only the next step or the lock given back ends a wait.
        SeriesWriter writer(&QDateTime::currentDateTime, 300s);
        LockHeldElsewhere otherStation(lockFile);
        QVERIFY(otherStation.isHeld());

        writer.append(root, labelled("ann"), madeUpTrial(1));
        const QString waiting =
            QStringLiteral("participants.tsv waits for another station's lock on %1")
                .arg(QDir::toNativeSeparators(lockFile));
        QTRY_COMPARE_WITH_TIMEOUT(writer.status().datasetOutcome.reason(), waiting, 30000);
        QCOMPARE(writer.pending(), 1); // still waiting
        QVERIFY(writer.status().allRowsSaved);
        const QString file = writer.status().filePath;
        QCOMPARE(tableColumnsOf(file), table(1));

        writer.append(root, labelled("ann"), madeUpTrial(2));
        QTRY_COMPARE_WITH_TIMEOUT(tableColumnsOf(file), table(2), 30000);
        QVERIFY(!QFileInfo::exists(participants));

        otherStation.release();
        QVERIFY(writer.waitUntilDone(30s));
        QCOMPARE(writer.status().datasetOutcome.reason(), QString());
        QVERIFY(writer.status().allRowsSaved);
        QCOMPARE(contents(participants), QByteArray("participant_id\nsub-ann\n"));
#endif
    }

    // The window closes while the disk does not answer and the user stops waiting: the writer
    // lets go at once, and its thread finishes the rows by itself should the disk come back.
    void abandonedWriterDoesNotHoldTheWindow() {
        QTemporaryDir dir;
        auto writer = std::make_unique<SeriesWriter>();
        holdSyncs();
        writer->append(dir.path(), labelled("ann"), madeUpTrial(1));
        QTRY_VERIFY(syncsWaiting() > 0);
        writer->abandon();
        writer.reset(); // would wait for ever without abandon()
        releaseSyncs();
        QTRY_COMPARE(seriesFilesBelow(dir.path()).size(), qsizetype(1));
        QTRY_COMPARE(
            tableColumnsOf(QDir(dir.path()).filePath(seriesFilesBelow(dir.path()).first())),
            table(1));
    }
};

QTEST_GUILESS_MAIN(TestSeriesWriter)
#include "test_series_writer.moc"
