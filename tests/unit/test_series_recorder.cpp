// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ResultsFormat.h"
#include "results/SeriesRecorder.h"
#include "tests/support/CommaLocale.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using Rows = QList<RecordedMeasurement>;
Q_DECLARE_METATYPE(Rows)

#ifdef Q_OS_WIN
// NTFS journals its folder entries: no folder sync can fail.
constexpr char noFolderSyncs[] = "Windows has no call that syncs a folder, so none can fail";
#endif

namespace {

const QByteArray header = resultsHeader(ResultsFormat::Tsv);

// A row as tests make them up: the two times, every other field zero.
RecordedMeasurement trial(int number, double stimulusMs, double secondButtonMs) {
    RecordedMeasurement row;
    row.number = number;
    row.stimulusMs = stimulusMs;
    row.secondButtonMs = secondButtonMs;
    return row;
}

QByteArray line(int number, double stimulusMs, double secondButtonMs) {
    return resultsRow(ResultsFormat::Tsv, trial(number, stimulusMs, secondButtonMs));
}

// The series folder of a series recorded without labels, and its run's file there.
QString unassignedFolder(const QString &root) {
    return root + QStringLiteral("/sub-unassigned/beh");
}
QString unassignedRun(const QString &root, int run, const char *suffix = "_beh.tsv") {
    return unassignedFolder(root) + QStringLiteral("/sub-unassigned_task-reactiontime_run-%1%2")
                                        .arg(run)
                                        .arg(QLatin1String(suffix));
}

// The dataset's lock file, then its shared files, as a folder listing sorts them.
const QStringList sharedFiles{
    datasetLockName(), QStringLiteral("README"), QStringLiteral("dataset_description.json"),
    QStringLiteral("participants.json"), QStringLiteral("participants.tsv")};

} // namespace

class TestSeriesRecorder : public QObject {
    Q_OBJECT

    SeriesSetup m_setup; // what the recorder is told at each series' first row
    QDateTime m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7), Qt::OffsetFromUTC, 3600);

    std::function<SeriesSetup()> describe() {
        return [this] { return m_setup; };
    }
    std::function<QDateTime()> clock() {
        return [this] { return m_now; };
    }

private Q_SLOTS:
    void init() { m_setup = {}; }

    // Read back after each append: the row is in the file before append returns. The folders
    // appear at the first row; every column is written, times keep their "." under a comma
    // locale.
    void everyRowIsInTheFileWhenAppendReturns() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Quillon/results"));
        const CommaLocale comma;
        SeriesRecorder recorder(folder, describe(), clock());
        QCOMPARE(recorder.filePath(), QString());

        const auto measured = [](int number, double stimulus, double second, int drawn,
                                 double foreperiod, int premature, double onset) {
            RecordedMeasurement row = trial(number, stimulus, second);
            row.drawnDelayMs = drawn;
            row.foreperiodMs = foreperiod;
            row.prematureReleases = premature;
            row.onsetSeconds = onset;
            return row;
        };
        const struct {
            RecordedMeasurement row;
            QByteArray line;
        } rows[] = {
            {measured(1, 312.456, 198.77, 1500, 1503.25, 0, 2.5),
             "1\t1500\t1503.25\t312.456\t198.77\t0\tfalse\t2.500000\tn/a\tn/a\tn/a\tn/a\tn/a\n"},
            {measured(2, 250, 100, 2999, 3000.001, 3, 9.1234567),
             "2\t2999\t3000.001\t250\t100\t3\tfalse\t9.123457\tn/a\tn/a\tn/a\tn/a\tn/a\n"},
            {measured(3, 99.999, 0.001, 1000, 1001, 0, 12),
             "3\t1000\t1001\t99.999\t0.001\t0\ttrue\t12.000000\tn/a\tn/a\tn/a\tn/a\tn/a\n"},
        };
        QByteArray expected = header;
        for (const auto &[row, rowLine] : rows) {
            QVERIFY(recorder.append(row).ok());
            QCOMPARE(recorder.rowsOutcome().reason(), QString());
            expected += rowLine;
            QCOMPARE(contents(recorder.filePath()), expected);
        }
        QCOMPARE(recorder.filePath(), unassignedRun(folder, 1));
    }

    // The files come with the series' first row, and only then: starting a series that gets no
    // row leaves nothing behind, not even the folder. A series leaves its TSV and its sidecar;
    // the dataset's shared files sit beside the participants' folders.
    void filesOnlyForASeriesWithRows() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesRecorder recorder(folder, describe(), clock());
        recorder.startNewSeries();
        recorder.startNewSeries();
        QVERIFY(!QFileInfo::exists(folder));

        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        QVERIFY(recorder.append(trial(2, 260, 130)).ok());
        QCOMPARE(recorder.filePath(), unassignedRun(folder, 1));
        recorder.startNewSeries();
        QCOMPARE(recorder.filePath(), QString());
        recorder.startNewSeries();
        QCOMPARE(entries(folder), sharedFiles + QStringList{QStringLiteral("sub-unassigned")});
        QCOMPARE(entries(unassignedFolder(folder)),
                 (QStringList{QFileInfo(unassignedRun(folder, 1, "_beh.json")).fileName(),
                              QFileInfo(unassignedRun(folder, 1)).fileName()}));
        QCOMPARE(contents(unassignedRun(folder, 1)),
                 header + line(1, 250, 120) + line(2, 260, 130));
    }

    // A run whose TSV or sidecar exists, made by anyone (another window, the lab, a series cut
    // short), is taken: every series gets a run of its own, and nothing there is touched.
    void runsInUseAreNeverReused() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString beh = unassignedFolder(folder);
        QVERIFY(QDir().mkpath(beh));
        QVERIFY(setContents(unassignedRun(folder, 1), "someone else's\n"));
        QVERIFY(setContents(unassignedRun(folder, 2, "_beh.json"), "{}\n"));
        QVERIFY(QDir().mkdir(unassignedRun(folder, 3)));
#ifdef Q_OS_UNIX
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("nothing")),
                            unassignedRun(folder, 4, "_beh.json")));
#else
        QVERIFY(setContents(unassignedRun(folder, 4, "_beh.json"), "{}\n"));
#endif
        const QStringList before = entries(beh);

        SeriesRecorder recorder(folder, describe(), clock());
        SeriesRecorder otherWindow(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        recorder.startNewSeries();
        QVERIFY(recorder.append(trial(1, 260, 130)).ok());
        QVERIFY(otherWindow.append(trial(1, 270, 140)).ok());

        QStringList expected = before;
        for (int run : {5, 6, 7})
            expected << QFileInfo(unassignedRun(folder, run)).fileName()
                     << QFileInfo(unassignedRun(folder, run, "_beh.json")).fileName();
        expected.sort();
        QCOMPARE(entries(beh), expected);
        QCOMPARE(contents(unassignedRun(folder, 1)), QByteArray("someone else's\n"));
        QCOMPARE(contents(unassignedRun(folder, 2, "_beh.json")), QByteArray("{}\n"));
        QVERIFY(!QFileInfo::exists(unassignedRun(folder, 2)));
        QCOMPARE(contents(unassignedRun(folder, 5)), header + line(1, 250, 120));
        QCOMPARE(recorder.filePath(), unassignedRun(folder, 6));
        QCOMPARE(contents(unassignedRun(folder, 6)), header + line(1, 260, 130));
        QCOMPARE(otherWindow.filePath(), unassignedRun(folder, 7));
        QCOMPARE(contents(unassignedRun(folder, 7)), header + line(1, 270, 140));
    }

    // The labels the recorder is told at a series' first row file the whole series: runs count
    // per participant and session, sub-unassigned without a participant, a ses- folder only with
    // a session; participants.tsv gets each participant once.
    void labelsFileEachSeries() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        SeriesRecorder recorder(folder, describe(), clock());
        const struct {
            const char *participant;
            const char *session;
            const char *file; // from the results folder
        } series[] = {
            {"p1", "", "sub-p1/beh/sub-p1_task-reactiontime_run-1_beh.tsv"},
            {"p1", "", "sub-p1/beh/sub-p1_task-reactiontime_run-2_beh.tsv"},
            {"p1", "s1", "sub-p1/ses-s1/beh/sub-p1_ses-s1_task-reactiontime_run-1_beh.tsv"},
            {"", "", "sub-unassigned/beh/sub-unassigned_task-reactiontime_run-1_beh.tsv"},
            {"", "s1",
             "sub-unassigned/ses-s1/beh/sub-unassigned_ses-s1_task-reactiontime_run-1_beh.tsv"},
            {"p2", "s1", "sub-p2/ses-s1/beh/sub-p2_ses-s1_task-reactiontime_run-1_beh.tsv"},
            {"p1", "", "sub-p1/beh/sub-p1_task-reactiontime_run-3_beh.tsv"},
        };
        for (const auto &[participant, session, file] : series) {
            m_setup.labels = {QString::fromLatin1(participant), QString::fromLatin1(session)};
            QVERIFY(recorder.append(trial(1, 250, 120)).ok());
            QCOMPARE(QDir(folder).relativeFilePath(recorder.filePath()), QLatin1String(file));
            QCOMPARE(recorder.labels().participant, m_setup.labels.participant);
            QCOMPARE(recorder.labels().session, m_setup.labels.session);
            // New labels apply from the next series' first row.
            m_setup.labels = {QStringLiteral("later"), QStringLiteral("later")};
            QVERIFY(recorder.append(trial(2, 260, 130)).ok());
            QCOMPARE(QDir(folder).relativeFilePath(recorder.filePath()), QLatin1String(file));
            QCOMPARE(contents(recorder.filePath()), header + line(1, 250, 120) + line(2, 260, 130));
            recorder.startNewSeries();
        }
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("sub-later"))));
        QCOMPARE(contents(dir.filePath(QStringLiteral("participants.tsv"))),
                 QByteArray("participant_id\nsub-p1\nsub-unassigned\nsub-p2\n"));
    }

    // The file goes away under the recorder (its folder removed, a stick pulled, a share gone):
    // the next sync still "works" on a file without a name. The recorder sees it, makes the
    // folders again and writes the whole series to a fresh run; what stayed elsewhere is left.
    void fileThatGoesAwayIsWrittenAnew_data() {
        QTest::addColumn<bool>("wholeDataset"); // else the file alone is moved away
        QTest::addColumn<int>("freshRun");
        QTest::newRow("the dataset removed") << true << 1;
        QTest::newRow("the file renamed") << false << 2;
    }
    void fileThatGoesAwayIsWrittenAnew() {
        QFETCH(bool, wholeDataset);
        QFETCH(int, freshRun);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesRecorder recorder(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        QVERIFY(recorder.append(trial(2, 260, 130)).ok());
        const QString first = recorder.filePath();
        if (wholeDataset)
            REMOVE_FOLDER_BEING_WRITTEN(folder);
        else
            QVERIFY(QFile::rename(first, dir.filePath(QStringLiteral("moved.tsv"))));

        QVERIFY(recorder.append(trial(3, 270, 140)).ok());
        QCOMPARE(recorder.rowsOutcome().reason(), QString());
        QVERIFY(recorder.allRowsSaved());
        QCOMPARE(recorder.abandonedFile(), first);
        QVERIFY(recorder.abandonedFileVanished());
        QCOMPARE(recorder.filePath(), unassignedRun(folder, freshRun));
        QCOMPARE(contents(recorder.filePath()),
                 header + line(1, 250, 120) + line(2, 260, 130) + line(3, 270, 140));
        QVERIFY(QFileInfo::exists(unassignedRun(folder, freshRun, "_beh.json")));
        for (const QString &shared : sharedFiles)
            QVERIFY2(QFileInfo::exists(QDir(folder).filePath(shared)), qPrintable(shared));
        // No note is made up for a run that is not there.
        if (wholeDataset)
            QCOMPARE(entries(unassignedFolder(folder)),
                     (QStringList{QFileInfo(unassignedRun(folder, 1, "_beh.json")).fileName(),
                                  QFileInfo(unassignedRun(folder, 1)).fileName()}));
    }

    // Gone after the last row, before anything else is written: the series' end finds it, and
    // the rows are written anew rather than reported safe in a file that no longer exists.
    void fileGoneAfterTheLastRowIsWrittenAnewAtTheEnd() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesRecorder recorder(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        QVERIFY(recorder.append(trial(2, 260, 130)).ok());
        REMOVE_FOLDER_BEING_WRITTEN(folder);
        recorder.endSeries({.time = m_now,
                            .completed = true,
                            .numberOfMeasurements = 2,
                            .schedulingLevel = {},
                            .timing = {}});
        QVERIFY(recorder.allRowsSaved());
        QCOMPARE(contents(unassignedRun(folder, 1)),
                 header + line(1, 250, 120) + line(2, 260, 130));
        QVERIFY(contents(unassignedRun(folder, 1, "_beh.json")).contains("\"Completed\": true"));
    }

    // When the folder cannot be made again, the rows stay with the recorder and are said to be
    // unsafe; once it can, the next row brings them all.
    void goneFolderThatCannotBeMadeAgainKeepsTheRows() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        SeriesRecorder recorder(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        REMOVE_FOLDER_BEING_WRITTEN(folder);
        QVERIFY(setContents(folder, "a file where the dataset was\n"));

        QVERIFY(!recorder.append(trial(2, 260, 130)).ok());
        QVERIFY(!recorder.allRowsSaved());
        QVERIFY2(recorder.rowsOutcome().reason().contains(folder),
                 qPrintable(recorder.rowsOutcome().reason()));
        QVERIFY(recorder.abandonedFileVanished());

        QVERIFY(QFile::remove(folder));
        QVERIFY(recorder.append(trial(3, 270, 140)).ok());
        QVERIFY(recorder.allRowsSaved());
        QCOMPARE(contents(recorder.filePath()),
                 header + line(1, 250, 120) + line(2, 260, 130) + line(3, 270, 140));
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
        SeriesRecorder recorder(folder, describe(), clock());

        QVERIFY(!recorder.append(trial(1, 250, 120)).ok());
        const QRegularExpression reason(
            QStringLiteral("^cannot create folder %1: %2 is not a folder$")
                .arg(QRegularExpression::escape(QDir::toNativeSeparators(folder)),
                     QRegularExpression::escape(QDir::toNativeSeparators(blocker))));
        QVERIFY2(reason.match(recorder.rowsOutcome().reason()).hasMatch(),
                 qPrintable(recorder.rowsOutcome().reason()));
        QCOMPARE(recorder.filePath(), QString());
        QVERIFY(!recorder.append(trial(2, 260, 130)).ok());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocker")});
        QCOMPARE(contents(blocker), QByteArray("x"));

        QVERIFY(QFile::remove(blocker));
        QVERIFY(recorder.append(trial(3, 270, 140)).ok());
        QCOMPARE(recorder.rowsOutcome().reason(), QString());
        QCOMPARE(recorder.datasetOutcome().reason(), QString());
        QCOMPARE(recorder.filePath(), unassignedRun(folder, 1));
        QCOMPARE(contents(recorder.filePath()),
                 header + line(1, 250, 120) + line(2, 260, 130) + line(3, 270, 140));
    }

    // A write that stops part-way (a file size limit) is cut back to the last whole row before
    // append returns: a cut row would read as a real time. The rows held back follow the last
    // whole one, with the next row or, failing that, when the series ends; whole rows that went
    // in before the disk stopped stay.
    void failedWriteGoesOnWhereTheDiskStopped_data() {
        QTest::addColumn<bool>("nextRow");
        QTest::newRow("retried with the next row") << true;
        QTest::newRow("retried when the series ends") << false;
    }
    void failedWriteGoesOnWhereTheDiskStopped() {
#ifdef Q_OS_UNIX
        QFETCH(bool, nextRow);
        QTemporaryDir dir;
        SeriesRecorder recorder(dir.path(), describe(), clock());
        QVERIFY(recorder.append(trial(1, 312.456, 198.77)).ok());
        const QString path = recorder.filePath();
        const QByteArray before = contents(path);
        const QByteArray two = before + line(2, 250, 100);
        const QByteArray all = two + line(3, 99.999, 0.001) + (nextRow ? line(4, 1, 2) : "");

        bool appended = true;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(before.size() + 4));
            appended = recorder.append(trial(2, 250, 100)).ok();
        }
        QVERIFY(!appended);
        QVERIFY2(recorder.rowsOutcome().reason().startsWith(
                     QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(recorder.rowsOutcome().reason()));
        QCOMPARE(contents(path), before);
        QVERIFY(!recorder.allRowsSaved());
        {
            // Room for row 2 and part of row 3.
            const FileSizeLimit limit(static_cast<rlim_t>(two.size() + 3));
            appended = recorder.append(trial(3, 99.999, 0.001)).ok();
        }
        QVERIFY(!appended);
        QCOMPARE(contents(path), two);

        if (nextRow) {
            QVERIFY(recorder.append(trial(4, 1, 2)).ok());
            QCOMPARE(recorder.filePath(), path);
            QVERIFY(recorder.allRowsSaved());
        } else {
            recorder.startNewSeries();
        }
        QCOMPARE(recorder.rowsOutcome().reason(), QString());
        QCOMPARE(contents(path), all);
        QCOMPARE(entries(unassignedFolder(dir.path())),
                 (QStringList{QFileInfo(unassignedRun(dir.path(), 1, "_beh.json")).fileName(),
                              QFileInfo(path).fileName()}));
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
        auto recorder = std::make_unique<SeriesRecorder>(disk.filePath(QStringLiteral("results")),
                                                         describe(), clock());
        QVERIFY(recorder->append(trial(1, 222.125, 100.5)).ok());
        const QString path = recorder->filePath();
        QVERIFY(disk.fill());

        QByteArray saved = contents(path);
        int number = 1;
        while (saved.size() < 3 * 4096) {
            ++number;
            if (!recorder->append(trial(number, 222.125, 100.5)).ok())
                break;
            saved += line(number, 222.125, 100.5);
        }
        const QByteArray heldBack = line(number, 222.125, 100.5);
        QVERIFY2(recorder->rowsOutcome().reason() ==
                     QStringLiteral("cannot write %1: No space left on device")
                         .arg(QDir::toNativeSeparators(path)),
                 qPrintable(recorder->rowsOutcome().reason()));
        QCOMPARE(contents(path), saved);
        QVERIFY(!recorder->allRowsSaved());

        if (then == QLatin1String("room")) {
            disk.makeRoom();
            QVERIFY(recorder->append(trial(number + 1, 1, 2)).ok());
            QVERIFY(recorder->allRowsSaved());
            QCOMPARE(contents(path), saved + heldBack + line(number + 1, 1, 2));
            return;
        }
        if (then == QLatin1String("new series")) {
            recorder->startNewSeries();
            QVERIFY(!recorder->rowsOutcome().reason().isEmpty());
        } else {
            recorder.reset();
        }
        QCOMPARE(contents(path), saved);
    }

    // The kernel reports a failed sync once and may drop what it had not written: the file is
    // given up as it stands, and the whole series goes to the next run, synced, at once or, when
    // that run cannot be made either, with the next row. Until then nothing says the rows are
    // safe.
    void failedSyncGivesUpTheFile_data() {
        QTest::addColumn<int>("failingSyncs");
        QTest::newRow("the next run is made at once") << 1;
        // The rows' sync, then the given-up run's sidecar, then the next run's own file.
        QTest::newRow("the next run's sync fails too") << 3;
    }
    void failedSyncGivesUpTheFile() {
        QFETCH(int, failingSyncs);
        QTemporaryDir dir;
        const QString folder = dir.path();
        SeriesRecorder recorder(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        QVERIFY(recorder.append(trial(2, 260, 130)).ok());
        const QString first = recorder.filePath();
        QCOMPARE(first, unassignedRun(folder, 1));
        const QString fresh = unassignedRun(folder, 2);
        const QByteArray three = header + line(1, 250, 120) + line(2, 260, 130) + line(3, 270, 140);

        failNextSyncs(failingSyncs);
        const bool appended = recorder.append(trial(3, 270, 140)).ok();
        failNextSyncs(0);
        QCOMPARE(recorder.abandonedFile(), first);
        if (failingSyncs == 1) {
            QVERIFY(appended);
            QCOMPARE(recorder.rowsOutcome().reason(), QString());
            QVERIFY(recorder.allRowsSaved());
            QCOMPARE(recorder.filePath(), fresh);
            QCOMPARE(contents(fresh), three);
        } else {
            QVERIFY(!appended);
            QVERIFY2(recorder.rowsOutcome().reason().startsWith(
                         QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(fresh))),
                     qPrintable(recorder.rowsOutcome().reason()));
            QVERIFY(!recorder.allRowsSaved());
            QCOMPARE(recorder.filePath(), QString());
            QCOMPARE(entries(unassignedFolder(folder)),
                     (QStringList{QFileInfo(unassignedRun(folder, 1, "_beh.json")).fileName(),
                                  QFileInfo(first).fileName()}));
        }

        QVERIFY(recorder.append(trial(4, 280, 150)).ok());
        QCOMPARE(recorder.rowsOutcome().reason(), QString());
        QVERIFY(recorder.allRowsSaved());
        QCOMPARE(recorder.filePath(), fresh);
        QCOMPARE(contents(fresh), three + line(4, 280, 150));
        // Left where it was, and never written to again.
        QCOMPARE(contents(first), three);
        QCOMPARE(recorder.abandonedFile(), first);

        // Still told once the series has ended; forgotten when the next one begins.
        recorder.startNewSeries();
        QCOMPARE(recorder.abandonedFile(), first);
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        QCOMPARE(recorder.abandonedFile(), QString());
        QCOMPARE(recorder.filePath(), unassignedRun(folder, 3));
    }

    // Every folder the recorder makes is synced into its parent before a row counts as saved,
    // the dataset's own folder too, which the series' folders are made in. When a sync fails the
    // row waits for the next one, which makes the folders anew and brings the dataset's shared
    // files along.
    void newFoldersAreSynced() {
#ifdef Q_OS_WIN
        QSKIP(noFolderSyncs);
#endif
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Quillon/results"));
        SeriesRecorder recorder(folder, describe(), clock());
        const int failedBefore = failedSyncs();
        failNextSyncs(1);
        const bool appended = recorder.append(trial(1, 250, 120)).ok();
        failNextSyncs(0);
        QCOMPARE(failedSyncs() - failedBefore, 1);
        QVERIFY(!appended);
        QVERIFY2(recorder.rowsOutcome().reason().startsWith(
                     QStringLiteral("cannot sync folder %1: ")
                         .arg(QDir::toNativeSeparators(dir.path()))),
                 qPrintable(recorder.rowsOutcome().reason()));
        QVERIFY(!recorder.allRowsSaved());
        QVERIFY(recorder.append(trial(2, 260, 130)).ok());
        QCOMPARE(recorder.datasetOutcome().reason(), QString());
        QCOMPARE(entries(folder), sharedFiles + QStringList{QStringLiteral("sub-unassigned")});
        QCOMPARE(contents(unassignedRun(folder, 1)),
                 header + line(1, 250, 120) + line(2, 260, 130));
    }

    // A process killed at any moment while it records series after series leaves no run's file
    // without its header (an empty one, which no reader takes for a table) and no sidecar
    // without its file. The temporary files such kills leave are removed when the dataset and
    // the series' folder are next prepared.
    void killedAtAnyMomentLeavesNoFileWithoutItsHeader() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("results"));
        constexpr int kills = 40;
        for (int kill = 0; kill < kills; ++kill) {
            int ready[2] = {-1, -1};
            QCOMPARE(::pipe(ready), 0);
            const pid_t pid = ::fork();
            QVERIFY(pid >= 0);
            if (pid == 0) {
                ::close(ready[0]);
                SeriesRecorder recorder(folder, describe(), clock());
                // A byte after each series; bounded, should the parent be gone.
                for (int series = 0; series < 10'000; ++series) {
                    (void)recorder.append(trial(1, 250, 120)).ok();
                    recorder.startNewSeries();
                    const char byte = 's';
                    (void)!::write(ready[1], &byte, 1);
                }
                ::_exit(0);
            }
            ::close(ready[1]);
            // Killed at a moment of its own for each kill within the third series, however long
            // a series takes on this disk: the second one tells.
            char byte = 0;
            bool started = ::read(ready[0], &byte, 1) == 1;
            QElapsedTimer series;
            series.start();
            started = started && ::read(ready[0], &byte, 1) == 1;
            const qint64 seriesUs = qMax<qint64>(series.nsecsElapsed() / 1000, 1);
            QThread::usleep(QRandomGenerator::global()->bounded(quint64(seriesUs)));
            ::kill(pid, SIGKILL);
            ::close(ready[0]);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            QVERIFY(started);
        }

        int runs = 0;
        QStringList leftovers;
        QDirIterator every(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (every.hasNext()) {
            const QString path = every.next();
            const QString name = QFileInfo(path).fileName();
            if (name.endsWith(QLatin1String("_beh.tsv"))) {
                ++runs;
                QVERIFY2(contents(path).startsWith(header), qPrintable(path));
            } else if (name.endsWith(QLatin1String("_beh.json"))) {
                QVERIFY2(QFileInfo::exists(path.chopped(4) + QStringLiteral("tsv")),
                         qPrintable(path));
            } else if (name.endsWith(QLatin1String(".tmp"))) {
                leftovers << path;
            }
        }
        QVERIFY2(runs >= 2 * kills, "every kill came after two series");
        // As a crash leaves them, unchanged for long enough not to be anyone's at work.
        leftovers << QDir(folder).filePath(QStringLiteral(".participants.tsv.0123abcd.tmp"))
                  << unassignedFolder(folder) + QStringLiteral("/.run_beh.json.89abcdef.tmp");
        for (const QString &leftover : std::as_const(leftovers)) {
            QVERIFY(QFileInfo::exists(leftover) || setContents(leftover, "{\n"));
            const timespec then{::time(nullptr) - 120, 0};
            const timespec times[2] = {then, then};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(leftover).constData(), times, 0), 0);
        }
        SeriesRecorder recorder(folder, describe(), clock());
        QVERIFY(recorder.append(trial(1, 250, 120)).ok());
        for (const QString &leftover : std::as_const(leftovers))
            QVERIFY2(!QFileInfo::exists(leftover), qPrintable(leftover));
#else
        QSKIP("needs fork and SIGKILL");
#endif
    }

    // Results hold subjects' data: the folders the recorder makes and its files, the dataset's
    // shared ones included, are the user's alone, whatever the umask lets others read.
    void foldersAndFilesAreTheUsersAlone() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        m_setup.labels = {QStringLiteral("p1"), QStringLiteral("s1")};
        const mode_t savedMask = ::umask(022);
        const QString folder = dir.filePath(QStringLiteral("Quillon/results"));
        SeriesRecorder recorder(folder, describe(), clock());
        const bool appended = recorder.append(trial(1, 250, 120)).ok();
        ::umask(savedMask);
        QVERIFY(appended);
        for (const char *made :
             {"Quillon", "Quillon/results", "Quillon/results/sub-p1",
              "Quillon/results/sub-p1/ses-s1", "Quillon/results/sub-p1/ses-s1/beh"})
            QVERIFY2(modeOf(dir.filePath(QLatin1String(made))) == 0700, made);
        QStringList files{
            recorder.filePath(),
            recorder.filePath().replace(QStringLiteral(".tsv"), QStringLiteral(".json"))};
        for (const QString &name : sharedFiles)
            files << QDir(folder).filePath(name);
        for (const QString &file : files)
            QVERIFY2(modeOf(file) == 0600, qPrintable(file));
#else
        QSKIP("POSIX permissions");
#endif
    }

    // A study folder a lab shares with its group: the series' folders and files take the
    // group's access from the root whatever the umask, so another station's account can write.
    void seriesInASharedStudyFolderIsTheGroups() {
#ifdef Q_OS_UNIX
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("study"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 02770) == 0);
        m_setup.labels = {QStringLiteral("p1"), QStringLiteral("s1")};
        const mode_t savedMask = ::umask(077);
        SeriesRecorder recorder(folder, describe(), clock());
        const bool appended = recorder.append(trial(1, 250, 120)).ok();
        ::umask(savedMask);
        QVERIFY2(appended, qPrintable(recorder.rowsOutcome().reason()));
        for (const char *made : {"sub-p1", "sub-p1/ses-s1", "sub-p1/ses-s1/beh"})
            QVERIFY2(modeOf(QDir(folder).filePath(QLatin1String(made))) == 02770, made);
        for (const QString &file :
             {recorder.filePath(),
              recorder.filePath().replace(QStringLiteral(".tsv"), QStringLiteral(".json")),
              QDir(folder).filePath(QStringLiteral("participants.tsv"))})
            QVERIFY2(modeOf(file) == 0660, qPrintable(file));
#else
        QSKIP("POSIX permissions");
#endif
    }

    // A label that differs only by case from one in the dataset would put the series into the
    // other's folder on a disk that does not tell case apart: refused, the rows kept and told.
    void labelDifferingOnlyByCaseIsRefused() {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("sub-Ann/beh"))));
        m_setup.labels = {QStringLiteral("ann"), {}};
        SeriesRecorder recorder(dir.path(), describe(), clock());
        QVERIFY(!recorder.append(trial(1, 250, 120)).ok());
        QVERIFY(!recorder.allRowsSaved());
        QVERIFY2(recorder.rowsOutcome().reason().contains(QStringLiteral("\"Ann\"")),
                 qPrintable(recorder.rowsOutcome().reason()));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("sub-Ann")});
    }

    // "Save data...": the series whole, as TSV for a name ending in .tsv, else as CSV, with
    // point decimals under a comma locale.
    void savedSeries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QByteArray>("bytes");
        const Rows rows{trial(1, 312.456, 198.77), trial(2, 250, 100), trial(3, 99.999, 0.001)};
        const QByteArray csv("number,stimulus_ms,second_button_ms\n");
        const QByteArray tsv("trial_number\tdrawn_delay_ms\tforeperiod_ms\tstimulus_ms\t"
                             "second_button_ms\tpremature_releases\tanticipation\tonset\t"
                             "onset_lateness_ms\tpaint_ms\tpresentation_delay_ms\t"
                             "stimulus_presented_ms\tpresentation_frame\n");
        QTest::newRow("CSV, nothing recorded: the header")
            << QStringLiteral("series.csv") << Rows() << csv;
        QTest::newRow("CSV, rows as recorded")
            << QStringLiteral("series.csv") << rows
            << csv + "1,312.456,198.77\n2,250,100\n3,99.999,0.001\n";
        QTest::newRow("another name: CSV") << QStringLiteral("series.txt") << rows
                                           << csv + "1,312.456,198.77\n2,250,100\n3,99.999,0.001\n";
        QTest::newRow("TSV, nothing recorded: the header")
            << QStringLiteral("series.tsv") << Rows() << tsv;
        const QByteArray tsvRows =
            tsv + "1\t0\t0\t312.456\t198.77\t0\tfalse\t0.000000\tn/a\tn/a\tn/a\tn/a\tn/a\n"
                  "2\t0\t0\t250\t100\t0\tfalse\t0.000000\tn/a\tn/a\tn/a\tn/a\tn/a\n"
                  "3\t0\t0\t99.999\t0.001\t0\ttrue\t0.000000\tn/a\tn/a\tn/a\tn/a\tn/a\n";
        QTest::newRow("TSV, rows as recorded") << QStringLiteral("series.tsv") << rows << tsvRows;
        QTest::newRow("TSV in capitals") << QStringLiteral("SERIES.TSV") << rows << tsvRows;
    }
    void savedSeries() {
        QFETCH(QString, name);
        QFETCH(Rows, rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(setContents(path, "an older, longer file that must not show through\n"));
        const CommaLocale comma;
        QVERIFY(writeSeriesFile(path, rows).ok());
        QTEST(contents(path), "bytes");
        QCOMPARE(entries(dir.path()), QStringList{name});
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
        const QString old = dir.filePath(QStringLiteral("series.tsv"));
        QVERIFY(setContents(old, "1\t2\t3\n"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
        const QStringList before = entries(dir.path());
        Rows rows;
        for (int i = 1; i <= 1000; ++i)
            rows.append(trial(i, 312.456, 198.77));

        QString path = old;
        Outcome written = Outcome::done();
        if (where == QLatin1String("under a file")) {
            path = old + QStringLiteral("/series.csv");
            written = writeSeriesFile(path, rows);
        } else if (where == QLatin1String("folder")) {
            path = dir.filePath(QStringLiteral("folder.csv"));
            written = writeSeriesFile(path, rows);
        } else if (where == QLatin1String("failed sync")) {
            failNextSyncs(1);
            written = writeSeriesFile(path, rows);
            failNextSyncs(0);
        } else {
#ifdef Q_OS_UNIX
            const FileSizeLimit limit(100);
            written = writeSeriesFile(path, rows);
#else
            QSKIP("needs a file size limit");
#endif
        }
        QVERIFY(!written.ok());
        QVERIFY2(written.reason().startsWith(
                     QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(written.reason()));
        QCOMPARE(contents(old), QByteArray("1\t2\t3\n"));
        QCOMPARE(entries(dir.path()), before);
    }
};

QTEST_APPLESS_MAIN(TestSeriesRecorder)
#include "test_series_recorder.moc"
