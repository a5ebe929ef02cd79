// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SyncTiming.h"
#include "tests/support/FailingSync.h"
#include "tests/support/ReadOnlyRemount.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the lab keeps in the folder, which the check must leave as it is.
const QByteArray labFile = "trial_number\tstimulus_ms\n1\t231\n";

} // namespace

class TestSyncTiming : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every row is timed, and the folder holds afterwards what it held before.
    void timesEveryRowAndLeavesNothing_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("rowBytes");
        QTest::newRow("a series' rows") << 20 << 64;
        QTest::newRow("one row") << 1 << 64;
        QTest::newRow("no rows") << 0 << 64;
        QTest::newRow("rows of a byte, a line feed alone") << 3 << 1;
        QTest::newRow("rows larger than a page") << 3 << 5000;
    }
    void timesEveryRowAndLeavesNothing() {
        QFETCH(int, rows);
        QFETCH(int, rowBytes);
        QTemporaryDir dir;
        QVERIFY(setContents(dir.filePath(QStringLiteral("lab.tsv")), labFile));
        const SyncTimes times = timeRowSyncs(dir.path(), rows, rowBytes);
        QCOMPARE(times.outcome.reason(), QString());
        QCOMPARE(times.ms.size(), size_t(rows));
        for (const double ms : times.ms)
            QVERIFY2(ms >= 0, qPrintable(QString::number(ms)));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lab.tsv")});
        QCOMPARE(contents(dir.filePath(QStringLiteral("lab.tsv"))), labFile);
    }

    // A folder that is not there, or not a folder: nothing is made, and the text names it.
    void folderThatCannotTakeAFile() {
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gone"));
        SyncTimes times = timeRowSyncs(missing, 5);
        QVERIFY(times.ms.empty());
        QVERIFY2(
            times.outcome.reason().startsWith(QStringLiteral("cannot make a scratch file in %1: ")
                                                  .arg(QDir::toNativeSeparators(missing))),
            qPrintable(times.outcome.reason()));
        QVERIFY(!QFileInfo::exists(missing));

        const QString file = dir.filePath(QStringLiteral("lab.tsv"));
        QVERIFY(setContents(file, labFile));
        times = timeRowSyncs(file, 5);
        QVERIFY(!times.outcome.ok());
        QVERIFY(times.ms.empty());
        QCOMPARE(contents(file), labFile);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("lab.tsv")});
    }

    // A sync that fails is told as one, and the scratch file goes all the same.
    void failedSyncIsTold() {
        QTemporaryDir dir;
        failNextSyncs(1);
        const SyncTimes times = timeRowSyncs(dir.path(), 5);
        failNextSyncs(0);
        QVERIFY2(times.outcome.reason().startsWith(QStringLiteral("cannot sync ")),
                 qPrintable(times.outcome.reason()));
        QVERIFY(times.ms.empty());
        QCOMPARE(entries(dir.path()), QStringList());
    }

    // A disk that fills up: the rows that went in before are timed, the one that did not is told,
    // and the scratch file goes, giving the space back.
    void fullDisk_data() {
        QTest::addColumn<qint64>("labBytes"); // on a disk of 16 KiB; -1: filled to the last byte
        QTest::addColumn<int>("timed");
        QTest::newRow("full to the last byte") << qint64(-1) << 0;
        // 4 KiB of room, rows of 1 KiB: four fit in the one page left.
        QTest::newRow("room for four rows") << qint64(12 * 1024) << 4;
    }
    void fullDisk() {
        QFETCH(qint64, labBytes);
        QFETCH(int, timed);
        SmallTmpfs disk(16 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        if (labBytes < 0) {
            QVERIFY(disk.fill());
        } else {
            QVERIFY(
                setContents(disk.filePath(QStringLiteral("lab.tsv")), QByteArray(labBytes, 'x')));
            QCOMPARE(disk.freeBytes(), 4096);
        }
        const qint64 free = disk.freeBytes();
        const SyncTimes times = timeRowSyncs(disk.path(), 10, 1024);
        QVERIFY2(times.outcome.reason().startsWith(
                     QStringLiteral("cannot write %1/.quillon-sync-check-").arg(disk.path())) &&
                     times.outcome.reason().endsWith(QStringLiteral("No space left on device")),
                 qPrintable(times.outcome.reason()));
        QCOMPARE(times.ms.size(), size_t(timed));
        QCOMPARE(disk.freeBytes(), free);
        QVERIFY(!entries(disk.path()).join(u' ').contains(QStringLiteral("sync-check")));
    }

    // A folder nothing can be created in: told, nothing made.
    void readOnlyFolder() {
        SmallTmpfs disk(16 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        QString whyNot;
        if (!remountReadOnly(disk, &whyNot))
            QSKIP(qPrintable(whyNot));
        const SyncTimes times = timeRowSyncs(disk.path(), 5);
        QCOMPARE(times.outcome.reason(),
                 QStringLiteral("cannot make a scratch file in %1: Read-only file system")
                     .arg(disk.path()));
        QVERIFY(times.ms.empty());
        QCOMPARE(entries(disk.path()), QStringList());
    }
};

QTEST_APPLESS_MAIN(TestSyncTiming)
#include "test_sync_timing.moc"
