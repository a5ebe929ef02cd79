// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesRecorder.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using Rows = QList<RecordedMeasurement>;
Q_DECLARE_METATYPE(Rows)

namespace {

const QByteArray header("number,stimulus_ms,second_button_ms\n");

// A German locale for Qt and for C, for as long as it lives.
struct CommaLocale {
    CommaLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed
    }
    ~CommaLocale() {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
};

} // namespace

class TestSeriesRecorder : public QObject {
    Q_OBJECT

    // An hour east of UTC, whatever the machine's time zone.
    static QDateTime start() {
        return QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7), Qt::OffsetFromUTC, 3600);
    }
    QDateTime m_now = start();
    std::function<QDateTime()> clock() {
        return [this] { return m_now; };
    }

private Q_SLOTS:
    void init() { m_now = start(); }

    // Read back after each append: the row is in the file before append returns. The folder and
    // its parents appear at the first row; times keep their "." under a comma locale.
    void everyRowIsInTheFileWhenAppendReturns() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Quillon/results"));
        const CommaLocale comma;
        SeriesRecorder recorder(folder, clock());
        QCOMPARE(recorder.filePath(), QString());

        const struct {
            RecordedMeasurement row;
            QByteArray line;
        } rows[] = {
            {{1, 312.456, 198.77}, "1,312.456,198.77\n"},
            {{2, 250, 100}, "2,250,100\n"},
            {{3, 99.999, 0.001}, "3,99.999,0.001\n"},
            {{4, 3600000, 1234.5}, "4,3600000,1234.5\n"},
        };
        QByteArray expected = header;
        for (const auto &[row, line] : rows) {
            QVERIFY(recorder.append(row.number, row.stimulusMs, row.secondButtonMs));
            QCOMPARE(recorder.lastError(), QString());
            expected += line;
            QCOMPARE(contents(recorder.filePath()), expected);
        }
        QCOMPARE(recorder.filePath(), folder + QStringLiteral("/2026-12-15_14-03-07+0100.csv"));
    }

    // The file is named when the series' first row comes, and only then exists: starting a
    // series that gets no row leaves nothing behind, not even the folder.
    void aFileOnlyForASeriesWithRows() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesRecorder recorder(folder, clock());
        recorder.startNewSeries();
        recorder.startNewSeries();
        QVERIFY(!QFileInfo::exists(folder));

        m_now = m_now.addSecs(65);
        QVERIFY(recorder.append(1, 250, 120));
        m_now = m_now.addSecs(5);
        QVERIFY(recorder.append(2, 260, 130));
        QCOMPARE(QFileInfo(recorder.filePath()).fileName(),
                 QStringLiteral("2026-12-15_14-04-12+0100.csv"));
        recorder.startNewSeries();
        QCOMPARE(recorder.filePath(), QString());
        recorder.startNewSeries();
        QCOMPARE(entries(folder), QStringList{QStringLiteral("2026-12-15_14-04-12+0100.csv")});
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-04-12+0100.csv")),
                 header + "1,250,120\n2,260,130\n");
    }

    // Series in the same second, from one recorder or two, and names taken by a file or folder
    // of someone else's: every series gets a file of its own, and nothing there is touched.
    void namesInUseAreNeverReused() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString taken = folder + QStringLiteral("/2026-12-15_14-03-07+0100.csv");
        QVERIFY(setContents(taken, "someone else's\n"));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("2026-12-15_14-03-07+0100-2.csv")));

        SeriesRecorder recorder(folder, clock());
        SeriesRecorder otherWindow(folder, clock());
        QVERIFY(recorder.append(1, 250, 120));
        recorder.startNewSeries();
        QVERIFY(recorder.append(1, 260, 130));
        QVERIFY(otherWindow.append(1, 270, 140));

        QCOMPARE(entries(folder), (QStringList{QStringLiteral("2026-12-15_14-03-07+0100-2.csv"),
                                               QStringLiteral("2026-12-15_14-03-07+0100-3.csv"),
                                               QStringLiteral("2026-12-15_14-03-07+0100-4.csv"),
                                               QStringLiteral("2026-12-15_14-03-07+0100-5.csv"),
                                               QStringLiteral("2026-12-15_14-03-07+0100.csv")}));
        QCOMPARE(contents(taken), QByteArray("someone else's\n"));
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-03-07+0100-3.csv")),
                 header + "1,250,120\n");
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-03-07+0100-4.csv")),
                 header + "1,260,130\n");
        QCOMPARE(otherWindow.filePath(),
                 folder + QStringLiteral("/2026-12-15_14-03-07+0100-5.csv"));
        QCOMPARE(contents(otherWindow.filePath()), header + "1,270,140\n");
    }

    // Folders that cannot be made, whoever runs the test (root included). The series goes on;
    // once the cause is gone, the next row brings the ones before it into the file.
    void unwritableFolder_data() {
        QTest::addColumn<QString>("below"); // the folder, relative to a regular file
        QTest::newRow("under a regular file") << QStringLiteral("/results");
        QTest::newRow("a regular file") << QString();
    }
    void unwritableFolder() {
        QFETCH(QString, below);
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QVERIFY(setContents(blocker, "x"));
        const QString folder = blocker + below;
        SeriesRecorder recorder(folder, clock());

        QVERIFY(!recorder.append(1, 250, 120));
        const QRegularExpression reason(
            QStringLiteral("^cannot create folder %1: .+$")
                .arg(QRegularExpression::escape(QDir::toNativeSeparators(folder))));
        QVERIFY2(reason.match(recorder.lastError()).hasMatch(), qPrintable(recorder.lastError()));
        QCOMPARE(recorder.filePath(), QString());
        QVERIFY(!recorder.append(2, 260, 130));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocker")});
        QCOMPARE(contents(blocker), QByteArray("x"));

        QVERIFY(QFile::remove(blocker));
        QVERIFY(recorder.append(3, 270, 140));
        QCOMPARE(recorder.lastError(), QString());
        QCOMPARE(contents(recorder.filePath()), header + "1,250,120\n2,260,130\n3,270,140\n");
    }

    // A write that stops part-way (a file size limit) is cut back to the last whole row before
    // append returns: "2,25" would read as a real time. The rows held back follow the last whole
    // one, with the next row or, failing that, when the series ends; whole rows that went in
    // before the disk stopped stay.
    void failedWriteGoesOnWhereTheDiskStopped_data() {
        QTest::addColumn<bool>("nextRow");
        QTest::newRow("retried with the next row") << true;
        QTest::newRow("retried when the series ends") << false;
    }
    void failedWriteGoesOnWhereTheDiskStopped() {
#ifdef Q_OS_UNIX
        QFETCH(bool, nextRow);
        QTemporaryDir dir;
        SeriesRecorder recorder(dir.path(), clock());
        QVERIFY(recorder.append(1, 312.456, 198.77));
        const QString path = recorder.filePath();
        const QByteArray before = contents(path);
        const QByteArray two = before + "2,250,100\n";
        const QByteArray all = two + "3,99.999,0.001\n" + (nextRow ? "4,1,2\n" : "");

        bool appended = true;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(before.size() + 4));
            appended = recorder.append(2, 250, 100);
        }
        QVERIFY(!appended);
        QVERIFY2(recorder.lastError().startsWith(
                     QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(recorder.lastError()));
        QCOMPARE(contents(path), before);
        QVERIFY(!recorder.allRowsSaved());
        {
            // Room for row 2 and part of row 3.
            const FileSizeLimit limit(static_cast<rlim_t>(two.size() + 3));
            appended = recorder.append(3, 99.999, 0.001);
        }
        QVERIFY(!appended);
        QCOMPARE(contents(path), two);

        if (nextRow) {
            QVERIFY(recorder.append(4, 1, 2));
            QCOMPARE(recorder.filePath(), path);
            QVERIFY(recorder.allRowsSaved());
        } else {
            recorder.startNewSeries();
        }
        QCOMPARE(recorder.lastError(), QString());
        QCOMPARE(contents(path), all);
        QCOMPARE(entries(dir.path()), QStringList{QFileInfo(path).fileName()});
#else
        QSKIP("needs a file size limit");
#endif
    }

    // The same on a real disk filled to its last byte: rows go into the file's last page until
    // one crosses into a page the disk no longer has. Whatever happens next while the disk is
    // still full, the file ends with a whole row; a process killed at any point after an append
    // has returned leaves it so too.
    void fullDiskLeavesOnlyWholeRows_data() {
        QTest::addColumn<QString>("then");
        QTest::newRow("space comes back before the next row") << QStringLiteral("room");
        QTest::newRow("the series ends on a full disk") << QStringLiteral("new series");
        QTest::newRow("the recorder is closed on a full disk") << QStringLiteral("closed");
    }
    void fullDiskLeavesOnlyWholeRows() {
        QFETCH(QString, then);
        SmallTmpfs disk(64 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        auto recorder =
            std::make_unique<SeriesRecorder>(disk.filePath(QStringLiteral("results")), clock());
        QVERIFY(recorder->append(1, 222.125, 100.5));
        const QString path = recorder->filePath();
        QVERIFY(disk.fill());

        QByteArray saved = contents(path);
        int number = 1;
        while (saved.size() < 3 * 4096) {
            ++number;
            if (!recorder->append(number, 222.125, 100.5))
                break;
            saved += QByteArray::number(number) + ",222.125,100.5\n";
        }
        const QByteArray heldBack = QByteArray::number(number) + ",222.125,100.5\n";
        QVERIFY2(recorder->lastError() == QStringLiteral("cannot write %1: No space left on device")
                                              .arg(QDir::toNativeSeparators(path)),
                 qPrintable(recorder->lastError()));
        QCOMPARE(contents(path), saved);
        QVERIFY(!recorder->allRowsSaved());

        if (then == QLatin1String("room")) {
            disk.makeRoom();
            QVERIFY(recorder->append(number + 1, 1, 2));
            QVERIFY(recorder->allRowsSaved());
            QCOMPARE(contents(path), saved + heldBack + QByteArray::number(number + 1) + ",1,2\n");
            return;
        }
        if (then == QLatin1String("new series")) {
            recorder->startNewSeries();
            QVERIFY(!recorder->lastError().isEmpty());
        } else {
            recorder.reset();
        }
        QCOMPARE(contents(path), saved);
    }

    // The kernel reports a failed sync once and may drop what it had not written: the file is
    // given up as it stands, and the whole series goes to a fresh file, synced, at once or, when
    // the fresh file cannot be made either (its folder's sync fails), with the next row. Until
    // then nothing says the rows are safe.
    void failedSyncGivesUpTheFile_data() {
        QTest::addColumn<int>("failingSyncs");
        QTest::newRow("the fresh file is made at once") << 1;
        QTest::newRow("the fresh file's folder sync fails too") << 2;
    }
    void failedSyncGivesUpTheFile() {
        QFETCH(int, failingSyncs);
        QTemporaryDir dir;
        SeriesRecorder recorder(dir.path(), clock());
        QVERIFY(recorder.append(1, 250, 120));
        QVERIFY(recorder.append(2, 260, 130));
        const QString first = recorder.filePath();
        const QString fresh = dir.filePath(QStringLiteral("2026-12-15_14-03-07+0100-2.csv"));
        const QByteArray three = header + "1,250,120\n2,260,130\n3,270,140\n";

        failNextSyncs(failingSyncs);
        const bool appended = recorder.append(3, 270, 140);
        failNextSyncs(0);
        QCOMPARE(recorder.abandonedFile(), first);
        if (failingSyncs == 1) {
            QVERIFY(appended);
            QCOMPARE(recorder.lastError(), QString());
            QVERIFY(recorder.allRowsSaved());
            QCOMPARE(recorder.filePath(), fresh);
            QCOMPARE(contents(fresh), three);
        } else {
            QVERIFY(!appended);
            QVERIFY2(
                recorder.lastError().startsWith(QStringLiteral("cannot sync folder %1: ")
                                                    .arg(QDir::toNativeSeparators(dir.path()))),
                qPrintable(recorder.lastError()));
            QVERIFY(!recorder.allRowsSaved());
            QCOMPARE(recorder.filePath(), QString());
            QCOMPARE(entries(dir.path()), QStringList{QFileInfo(first).fileName()});
        }

        QVERIFY(recorder.append(4, 280, 150));
        QCOMPARE(recorder.lastError(), QString());
        QVERIFY(recorder.allRowsSaved());
        QCOMPARE(recorder.filePath(), fresh);
        QCOMPARE(contents(fresh), three + "4,280,150\n");
        // Left where it was, and never written to again.
        QCOMPARE(contents(first), three);
        QCOMPARE(recorder.abandonedFile(), first);

        // Still told once the series has ended; forgotten when the next one begins.
        recorder.startNewSeries();
        QCOMPARE(recorder.abandonedFile(), first);
        QVERIFY(recorder.append(1, 250, 120));
        QCOMPARE(recorder.abandonedFile(), QString());
    }

    // Every folder the recorder makes is synced into its parent before a row counts as saved:
    // here the sync of the outermost new folder's entry fails.
    void newFoldersAreSynced() {
        QTemporaryDir dir;
        SeriesRecorder recorder(dir.filePath(QStringLiteral("Quillon/results")), clock());
        failNextSyncs(1);
        const bool appended = recorder.append(1, 250, 120);
        failNextSyncs(0);
        QVERIFY(!appended);
        QVERIFY2(recorder.lastError().startsWith(QStringLiteral("cannot sync folder %1: ")
                                                     .arg(QDir::toNativeSeparators(dir.path()))),
                 qPrintable(recorder.lastError()));
        QVERIFY(!recorder.allRowsSaved());

        QVERIFY(recorder.append(2, 260, 130));
        QCOMPARE(contents(recorder.filePath()), header + "1,250,120\n2,260,130\n");
    }

    // Results hold subjects' data: the folders the recorder makes and its files are the user's
    // alone, whatever the umask lets others read.
    void foldersAndFilesAreTheUsersAlone() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const mode_t savedMask = ::umask(022);
        SeriesRecorder recorder(dir.filePath(QStringLiteral("Quillon/results")), clock());
        const bool appended = recorder.append(1, 250, 120);
        ::umask(savedMask);
        QVERIFY(appended);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Quillon"))), 0700);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Quillon/results"))), 0700);
        QCOMPARE(modeOf(recorder.filePath()), 0600);
#else
        QSKIP("POSIX permissions");
#endif
    }

    // The name says the instant with its offset from UTC, so the hour that repeats when summer
    // time ends (or any clock change) gives names of their own, not -2 of the earlier ones.
    void fileNamesCarryTheOffset_data() {
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QString>("name");
        const QDate day(2026, 10, 25);
        const QTime time(2, 30);
        QTest::newRow("the same hour again, summer time over")
            << QDateTime(day, time, Qt::OffsetFromUTC, 3600)
            << QStringLiteral("2026-10-25_02-30-00+0100.csv");
        QTest::newRow("UTC") << QDateTime(day, time, Qt::UTC)
                             << QStringLiteral("2026-10-25_02-30-00+0000.csv");
        QTest::newRow("half an hour east") << QDateTime(day, time, Qt::OffsetFromUTC, 19800)
                                           << QStringLiteral("2026-10-25_02-30-00+0530.csv");
        QTest::newRow("west, with minutes")
            << QDateTime(day, time, Qt::OffsetFromUTC, -(3 * 3600 + 30 * 60))
            << QStringLiteral("2026-10-25_02-30-00-0330.csv");
    }
    void fileNamesCarryTheOffset() {
        QFETCH(QDateTime, start);
        QTemporaryDir dir;
        SeriesRecorder recorder(dir.path(), clock());
        m_now = QDateTime(QDate(2026, 10, 25), QTime(2, 30), Qt::OffsetFromUTC, 7200);
        QVERIFY(recorder.append(1, 250, 120));
        QCOMPARE(QFileInfo(recorder.filePath()).fileName(),
                 QStringLiteral("2026-10-25_02-30-00+0200.csv"));
        recorder.startNewSeries();
        m_now = start;
        QVERIFY(recorder.append(1, 250, 120));
        QTEST(QFileInfo(recorder.filePath()).fileName(), "name");
    }

    void savedSeries_data() {
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing recorded: the header") << Rows() << header;
        QTest::newRow("rows as recorded, point decimals")
            << Rows{{1, 312.456, 198.77}, {2, 250, 100}, {3, 99.999, 0.001}}
            << header + "1,312.456,198.77\n2,250,100\n3,99.999,0.001\n";
    }
    void savedSeries() {
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("series.csv"));
        QVERIFY(setContents(path, "an older, longer file that must not show through\n"));
        const CommaLocale comma;
        QString error = QStringLiteral("left over");
        QVERIFY(writeSeriesCsv(path, rows, &error));
        QTEST(contents(path), "bytes");
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("series.csv")});
    }

    // Saving that fails says why and leaves what is at the path as it was, with no stray files.
    void failedSaveLeavesTheOldFile_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("under a regular file") << QStringLiteral("under a file");
        QTest::newRow("the path is a folder") << QStringLiteral("folder");
        QTest::newRow("the disk fills up") << QStringLiteral("full disk");
        QTest::newRow("the final sync fails") << QStringLiteral("failed sync");
    }
    void failedSaveLeavesTheOldFile() {
        QFETCH(QString, where);
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("series.csv"));
        QVERIFY(setContents(old, "1,2,3\n"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
        const QStringList before = entries(dir.path());
        Rows rows;
        for (int i = 1; i <= 1000; ++i)
            rows.append({i, 312.456, 198.77});

        QString path = old;
        bool written = true;
        QString error;
        if (where == QLatin1String("under a file")) {
            path = old + QStringLiteral("/series.csv");
            written = writeSeriesCsv(path, rows, &error);
        } else if (where == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.csv"));
            written = writeSeriesCsv(path, rows, &error);
        } else if (where == QLatin1String("failed sync")) {
            failNextSyncs(1);
            written = writeSeriesCsv(path, rows, &error);
            failNextSyncs(0);
        } else {
#ifdef Q_OS_UNIX
            const FileSizeLimit limit(100);
            written = writeSeriesCsv(path, rows, &error);
#else
            QSKIP("needs a file size limit");
#endif
        }
        QVERIFY(!written);
        QVERIFY2(error.startsWith(
                     QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(error));
        QCOMPARE(contents(old), QByteArray("1,2,3\n"));
        QCOMPARE(entries(dir.path()), before);
    }
};

QTEST_APPLESS_MAIN(TestSeriesRecorder)
#include "test_series_recorder.moc"
