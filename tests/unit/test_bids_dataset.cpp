// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/BidsDataset.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

#include <thread>
#include <vector>

namespace {

const QStringList sharedFiles{
    datasetLockName(), QStringLiteral("README"), QStringLiteral("dataset_description.json"),
    QStringLiteral("participants.json"), QStringLiteral("participants.tsv")};

// The lines of a TSV file as its cells, after a byte order mark, without line ends and without
// the blank lines it ends in.
QList<QList<QByteArray>> cellsOf(QByteArray bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QList<QList<QByteArray>> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line.split('\t'));
    }
    while (lines.size() > 1 && lines.last() == QList<QByteArray>{QByteArray()})
        lines.removeLast();
    return lines;
}

#ifndef Q_OS_WIN
// The most memory the process has held so far, in KiB.
qint64 peakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
#endif

} // namespace

class TestBidsDataset : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Labels end up in folder and file names and between BIDS's "-" and "_": ASCII letters and
    // digits only.
    void labels_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("label");
        QTest::newRow("letters and digits") << QStringLiteral("p01") << true;
        QTest::newRow("capitals") << QStringLiteral("ANNA") << true;
        QTest::newRow("a digit") << QStringLiteral("7") << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("a hyphen, BIDS's own separator") << QStringLiteral("p-1") << false;
        QTest::newRow("an underscore, BIDS's own separator") << QStringLiteral("p_1") << false;
        QTest::newRow("a space") << QStringLiteral("p 1") << false;
        QTest::newRow("a dot") << QStringLiteral("p.1") << false;
        QTest::newRow("a slash") << QStringLiteral("a/b") << false;
        // A pattern that ends in "$" also matches just before a final line break, so this row
        // fails a check that is not tied to the very end of the text.
        QTest::newRow("a line break") << QStringLiteral("p1\n") << false;
        // This row and the next two are letters or digits to Unicode, and so to QChar's isLetter
        // and isDigit; a check built on those would let them into folder names.
        QTest::newRow("a letter beyond ASCII") << QStringLiteral("J\u00fcrgen") << false;
        QTest::newRow("a full-width letter") << QStringLiteral("\uff21") << false;
        QTest::newRow("an Arabic-Indic digit") << QStringLiteral("\u0661") << false;
        // Refused for its hyphen. Were it accepted, the prefix would be added once more and the
        // folder would be sub-sub-01.
        QTest::newRow("the prefix typed in") << QStringLiteral("sub-01") << false;
    }
    void labels() {
        QFETCH(QString, text);
        QTEST(isBidsLabel(text), "label");
    }

    // Where a series goes: sub-unassigned without a participant, a ses- level only with a
    // session, and the same labels in the file's name.
    void seriesNames_data() {
        // The first two columns go in, the last two are what must come out; an empty string means
        // that the label was not given.
        QTest::addColumn<QString>("participant");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stem");
        QTest::newRow("participant and session")
            << QStringLiteral("p01") << QStringLiteral("2")
            << QStringLiteral("/lab/sub-p01/ses-2/beh")
            << QStringLiteral("sub-p01_ses-2_task-reactiontime_run-3");
        QTest::newRow("participant only")
            << QStringLiteral("p01") << QString() << QStringLiteral("/lab/sub-p01/beh")
            << QStringLiteral("sub-p01_task-reactiontime_run-3");
        // The missing participant still gets a level and a name part of its own, while a missing
        // session leaves out both, as in the row above.
        QTest::newRow("session only")
            << QString() << QStringLiteral("pre")
            << QStringLiteral("/lab/sub-unassigned/ses-pre/beh")
            << QStringLiteral("sub-unassigned_ses-pre_task-reactiontime_run-3");
        QTest::newRow("neither") << QString() << QString()
                                 << QStringLiteral("/lab/sub-unassigned/beh")
                                 << QStringLiteral("sub-unassigned_task-reactiontime_run-3");
    }
    void seriesNames() {
        QFETCH(QString, participant);
        QFETCH(QString, session);
        // The same labels go to both functions, so the folder and the file name cannot be tested
        // on different input.
        const SeriesLabels labels{.participant = participant, .session = session};
        QTEST(seriesFolder(QStringLiteral("/lab"), labels), "folder");
        // Run 3 is the number that each expected stem ends in.
        QTEST(seriesFileStem(labels, 3), "stem");
    }

    // Runs are numbered from 1, without leading zeros.
    void runNumbers() {
        const SeriesLabels labels{.participant = QStringLiteral("a"), .session = {}};
        QCOMPARE(seriesFileStem(labels, 1), QStringLiteral("sub-a_task-reactiontime_run-1"));
        // Two digits show that the number is written out as it is: 1 gives run-1, not run-01, and
        // 12 gives run-12.
        QCOMPARE(seriesFileStem(labels, 12), QStringLiteral("sub-a_task-reactiontime_run-12"));
    }

    // The first series makes the dataset, its folder and parents included; the files are
    // complete (the description as BIDS requires it) and made once: later series change nothing
    // but participants.tsv, and that only for a new participant, once.
    void datasetIsMadeOnceAndParticipantsAddedOnce() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("lab/results"));
        QCOMPARE(prepareDataset(root, QStringLiteral("p1")).reason(), QString());
        QCOMPARE(entries(root), sharedFiles);

        QJsonParseError error{};
        const QJsonObject description =
            QJsonDocument::fromJson(contents(root + QStringLiteral("/dataset_description.json")),
                                    &error)
                .object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        for (const char *key : {"Name", "BIDSVersion", "DatasetType"})
            QVERIFY2(!description.value(QLatin1String(key)).toString().isEmpty(), key);
        QVERIFY(description.value(QStringLiteral("GeneratedBy")).isArray());
        const QJsonObject participants =
            QJsonDocument::fromJson(contents(root + QStringLiteral("/participants.json")), &error)
                .object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(participants.contains(QStringLiteral("participant_id")));
        QVERIFY(!contents(root + QStringLiteral("/README")).isEmpty());
        QCOMPARE(contents(root + QStringLiteral("/participants.tsv")),
                 QByteArray("participant_id\nsub-p1\n"));

        QMap<QString, QByteArray> before;
        for (const QString &name : sharedFiles)
            before[name] = contents(QDir(root).filePath(name));
        for (const QString &participant : {QStringLiteral("p1"), QString(), QStringLiteral("p2"),
                                           QStringLiteral("p1"), QString()})
            QCOMPARE(prepareDataset(root, participant).reason(), QString());
        QCOMPARE(entries(root), sharedFiles);
        for (const QString &name : sharedFiles) {
            const QByteArray expected = name == QLatin1String("participants.tsv")
                                            ? QByteArray("participant_id\nsub-p1\n"
                                                         "sub-unassigned\nsub-p2\n")
                                            : before[name];
            QCOMPARE(contents(QDir(root).filePath(name)), expected);
        }
    }

    // The description and the README are the lab's once they exist: an edited one, an empty
    // one and a link (even one to nothing) stay as they are.
    void labsFilesAreNeverRewritten_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        for (const char *name : {"dataset_description.json", "README", "participants.json"}) {
            QTest::addRow("%s, edited", name)
                << QString::fromLatin1(name) << QStringLiteral("edited");
            QTest::addRow("%s, empty", name)
                << QString::fromLatin1(name) << QStringLiteral("empty");
#ifdef Q_OS_UNIX
            QTest::addRow("%s, a link to nothing", name)
                << QString::fromLatin1(name) << QStringLiteral("link");
#endif
        }
    }
    void labsFilesAreNeverRewritten() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        const QByteArray edited = kind == QLatin1String("edited")
                                      ? QByteArray("{\"Name\": \"Spring study, edited\"}\n")
                                      : QByteArray();
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
        else
            QVERIFY(setContents(path, edited));

        QCOMPARE(prepareDataset(dir.path(), QStringLiteral("p1")).reason(), QString());
        if (kind == QLatin1String("link")) {
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
        } else {
            QCOMPARE(contents(path), edited);
        }
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // participants.tsv as the lab keeps it: their columns and rows stay, a new participant's
    // row gets "n/a" in the lab's columns, the file's own line ends and whatever its last line
    // lacked.
    void participantsTableKeepsTheLabsColumns_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("participant");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the lab's columns get n/a")
            << QByteArray("participant_id\tage\tgroup\nsub-a\t23\tcontrol\n") << QStringLiteral("b")
            << QByteArray("participant_id\tage\tgroup\nsub-a\t23\tcontrol\nsub-b\tn/a\tn/a\n");
        QTest::newRow("participant_id not the first column")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n") << QStringLiteral("b")
            << QByteArray("age\tparticipant_id\n31\tsub-a\nn/a\tsub-b\n");
        QTest::newRow("a participant already there")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\t40\n") << QStringLiteral("a")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\t40\n");
        QTest::newRow("a participant already there, in the lab's column order")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n") << QStringLiteral("a")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n");
        QTest::newRow("a label that is only part of one there")
            << QByteArray("participant_id\nsub-a1\n") << QStringLiteral("a")
            << QByteArray("participant_id\nsub-a1\nsub-a\n");
        QTest::newRow("no participant: unassigned")
            << QByteArray("participant_id\nsub-a\n") << QString()
            << QByteArray("participant_id\nsub-a\nsub-unassigned\n");
        QTest::newRow("CR LF line ends")
            << QByteArray("participant_id\tage\r\nsub-a\t23\r\n") << QStringLiteral("b")
            << QByteArray("participant_id\tage\r\nsub-a\t23\r\nsub-b\tn/a\r\n");
        QTest::newRow("CR LF, a participant already there")
            << QByteArray("participant_id\tage\r\nsub-a\t23\r\n") << QStringLiteral("a")
            << QByteArray("participant_id\tage\r\nsub-a\t23\r\n");
        QTest::newRow("CR LF, participant_id the last column")
            << QByteArray("age\tparticipant_id\r\n23\tsub-a\r\n") << QStringLiteral("a")
            << QByteArray("age\tparticipant_id\r\n23\tsub-a\r\n");
        QTest::newRow("no line end after the last row")
            << QByteArray("participant_id\tage\nsub-a\t23") << QStringLiteral("b")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\tn/a\n");
        QTest::newRow("CR LF, no line end after the last row")
            << QByteArray("participant_id\r\nsub-a") << QStringLiteral("b")
            << QByteArray("participant_id\r\nsub-a\r\nsub-b\r\n");
        QTest::newRow("the header alone, no line end")
            << QByteArray("participant_id") << QStringLiteral("b")
            << QByteArray("participant_id\nsub-b\n");
        QTest::newRow("blank lines after the last row")
            << QByteArray("participant_id\tage\nsub-a\t23\n\n\n") << QStringLiteral("b")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\tn/a\n");
        QTest::newRow("CR LF, a blank line after the last row")
            << QByteArray("participant_id\r\nsub-a\r\n\r\n") << QStringLiteral("b")
            << QByteArray("participant_id\r\nsub-a\r\nsub-b\r\n");
        QTest::newRow("a spreadsheet's byte order mark")
            << QByteArray("\xEF\xBB\xBFparticipant_id\tage\r\nsub-a\t23\r\n") << QStringLiteral("b")
            << QByteArray("\xEF\xBB\xBFparticipant_id\tage\r\nsub-a\t23\r\nsub-b\tn/a\r\n");
        QTest::newRow("a byte order mark, the participant already there")
            << QByteArray("\xEF\xBB\xBFparticipant_id\nsub-b\n") << QStringLiteral("b")
            << QByteArray("\xEF\xBB\xBFparticipant_id\nsub-b\n");
    }
    void participantsTableKeepsTheLabsColumns() {
        QFETCH(QByteArray, before);
        QFETCH(QString, participant);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        QVERIFY(setContents(path, before));
        QCOMPARE(prepareDataset(dir.path(), participant).reason(), QString());
        QTEST(contents(path), "after");
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // participants.tsv as pandas, a spreadsheet or an editor leave it. Either the new row lines
    // up with the header, cell for cell, empty header cells included (the validator rejects rows
    // of unequal length), or, where it would not, the file stays byte for byte as it was and the
    // text says why; also when the participant's row is there already.
    void handEditedTablesGetARowThatLinesUp_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after"); // empty: left as it was
        QTest::addColumn<QString>("why");
        QTest::newRow("pandas' index column, its name empty")
            << QByteArray("\tparticipant_id\tage\n0\tsub-a\t23\n")
            << QByteArray("\tparticipant_id\tage\n0\tsub-a\t23\nn/a\tsub-b\tn/a\n") << QString();
        QTest::newRow("an empty last header cell")
            << QByteArray("participant_id\tage\t\nsub-a\t23\t\n")
            << QByteArray("participant_id\tage\t\nsub-a\t23\t\nsub-b\tn/a\tn/a\n") << QString();
        QTest::newRow("an empty header cell between two")
            << QByteArray("participant_id\t\tage\r\nsub-a\t\t23\r\n")
            << QByteArray("participant_id\t\tage\r\nsub-a\t\t23\r\nsub-b\tn/a\tn/a\r\n")
            << QString();
        QTest::newRow("byte order mark, index column, CR LF")
            << QByteArray("\xEF\xBB\xBF\tparticipant_id\r\n0\tsub-a\r\n")
            << QByteArray("\xEF\xBB\xBF\tparticipant_id\r\n0\tsub-a\r\nn/a\tsub-b\r\n")
            << QString();
        QTest::newRow("lines ended by CR alone")
            << QByteArray("participant_id\tage\rsub-a\t23\r") << QByteArray()
            << QStringLiteral("carriage return alone");
        QTest::newRow("CR alone after CR LF lines")
            << QByteArray("participant_id\r\nsub-a\rsub-c\r\n") << QByteArray()
            << QStringLiteral("carriage return alone");
        QTest::newRow("quoted ids") << QByteArray("participant_id\tage\n\"sub-a\"\t23\n")
                                    << QByteArray() << QStringLiteral("ids are in quotes");
        QTest::newRow("quoted column names")
            << QByteArray("\"participant_id\"\t\"age\"\n\"sub-a\"\t23\n") << QByteArray()
            << QStringLiteral("column names are in quotes");
        QTest::newRow("a row one cell short")
            << QByteArray("participant_id\tage\tgroup\nsub-a\t23\tcontrol\nsub-c\t31\n")
            << QByteArray()
            << QStringLiteral("its line 3 has 2 cells where the header has 3 cells");
        QTest::newRow("a row one cell long")
            << QByteArray("participant_id\tage\nsub-a\t23\t\n") << QByteArray()
            << QStringLiteral("its line 2 has 3 cells where the header has 2 cells");
        QTest::newRow("a blank line between rows")
            << QByteArray("participant_id\tage\nsub-a\t23\n\nsub-c\t31\n") << QByteArray()
            << QStringLiteral("its line 3 has 1 cell where the header has 2 cells");
        QTest::newRow("the participant there, the rows unequal")
            << QByteArray("participant_id\tage\nsub-b\n") << QByteArray()
            << QStringLiteral("its line 2 has 1 cell where the header has 2 cells");
    }
    void handEditedTablesGetARowThatLinesUp() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        QVERIFY(setContents(path, before));
        const QString problem = prepareDataset(dir.path(), QStringLiteral("b")).reason();
        if (after.isEmpty()) {
            QCOMPARE(contents(path), before);
            QVERIFY2(problem.startsWith(QStringLiteral("cannot add sub-b to %1: ")
                                            .arg(QDir::toNativeSeparators(path))) &&
                         problem.contains(why) && problem.endsWith(QStringLiteral("left as it is")),
                     qPrintable(problem));
        } else {
            QCOMPARE(problem, QString());
            QCOMPARE(contents(path), after);
            const QList<QList<QByteArray>> lines = cellsOf(after);
            for (const QList<QByteArray> &line : lines)
                QCOMPARE(line.size(), lines.first().size());
        }
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // A label that differs from one in the dataset only by case would share its folder where the
    // file system ignores case: the one there is named. Participants count by their folders and
    // by participants.tsv's ids; sessions by the participant's ses- folders.
    void labelsDifferingOnlyByCase_data() {
        QTest::addColumn<QString>("participant");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("clash"); // "participant X", "session X", or empty
        QTest::newRow("the same labels")
            << QStringLiteral("Ann") << QStringLiteral("Pre") << QString();
        QTest::newRow("a new participant") << QStringLiteral("Dave") << QString() << QString();
        QTest::newRow("a participant in lower case")
            << QStringLiteral("ann") << QString() << QStringLiteral("participant Ann");
        QTest::newRow("a participant in capitals")
            << QStringLiteral("BOB") << QStringLiteral("1") << QStringLiteral("participant bob");
        QTest::newRow("a participant only participants.tsv has")
            << QStringLiteral("carl") << QString() << QStringLiteral("participant Carl");
        QTest::newRow("no participant, another case of unassigned")
            << QString() << QString() << QStringLiteral("participant UNASSIGNED");
        QTest::newRow("a session in lower case")
            << QStringLiteral("Ann") << QStringLiteral("pre") << QStringLiteral("session Pre");
        QTest::newRow("a new session")
            << QStringLiteral("Ann") << QStringLiteral("post") << QString();
        QTest::newRow("another participant's session")
            << QStringLiteral("bob") << QStringLiteral("pre") << QString();
    }
    void labelsDifferingOnlyByCase() {
        QFETCH(QString, participant);
        QFETCH(QString, session);
        QFETCH(QString, clash);
        QTemporaryDir dir;
        QDir root(dir.path());
        for (const char *folder : {"sub-Ann/ses-Pre/beh", "sub-bob/beh", "sub-UNASSIGNED/beh"})
            QVERIFY(root.mkpath(QLatin1String(folder)));
        QVERIFY(setContents(dir.filePath(QStringLiteral("participants.tsv")),
                            "participant_id\tage\nsub-Ann\t23\nsub-bob\t40\nsub-Carl\t31\n"));
        const SeriesLabels labels{.participant = participant, .session = session};
        const std::optional<LabelCaseClash> found = labelCaseClash(dir.path(), labels);
        QString said;
        if (found)
            said =
                (found->kind == LabelCaseClash::Kind::Participant ? QStringLiteral("participant ")
                                                                  : QStringLiteral("session ")) +
                found->existing;
        QCOMPARE(said, clash);
        // No dataset yet: nothing to clash with.
        QVERIFY(!labelCaseClash(dir.filePath(QStringLiteral("missing")), labels));
    }

    // A participants.tsv as large as the program reads is looked through for the label in about
    // its own size: a table of many short rows split into cells took a hundred times as much.
    void largeParticipantsTableIsLookedThroughInItsOwnSize() {
#ifdef Q_OS_WIN
        QSKIP("the peak memory of a process is read here through getrusage, which Windows lacks");
#else
        QTemporaryDir dir;
        const QString table = dir.filePath(QStringLiteral("participants.tsv"));
        {
            QByteArray bytes = "participant_id" + QByteArray("\tx").repeated(20) + '\n';
            const QByteArray cells = QByteArray("\t1").repeated(20) + '\n';
            const QByteArray last = "sub-Ann" + cells;
            for (int number = 0; bytes.size() + last.size() < 16 * 1024 * 1024 - 64; ++number)
                bytes += "sub-p" + QByteArray::number(number) + cells;
            bytes += last;
            QVERIFY(setContents(table, bytes));
        }
        const qint64 peakBefore = peakMemoryKiB();
        const std::optional<LabelCaseClash> found =
            labelCaseClash(dir.path(), {.participant = QStringLiteral("ann"), .session = {}});
        QVERIFY(found);
        QCOMPARE(found->existing, QStringLiteral("Ann"));
        // The file's 16 MiB are read whole; the rest is the allocator's slack.
        const qint64 grown = peakMemoryKiB() - peakBefore;
        QVERIFY2(grown < 48 * 1024, qPrintable(QStringLiteral("%1 KiB more").arg(grown)));
#endif
    }

    // A table without a participant_id column is not one the program understands: it is left
    // as it is, said so, and the other files are made all the same.
    void participantsTableWithoutIdColumnIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        const QByteArray lab("subject\tage\nsub-a\t23\n");
        QVERIFY(setContents(path, lab));
        const QString problem = prepareDataset(dir.path(), QStringLiteral("b")).reason();
        QVERIFY2(problem.contains(QDir::toNativeSeparators(path)) &&
                     problem.contains(QStringLiteral("participant_id")),
                 qPrintable(problem));
        QCOMPARE(contents(path), lab);
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // participants.tsv is read within 16 MiB: a row that would take it past that is refused
    // before anything is written, with that reason, and the table stays as it is; a row that
    // just fits, or a participant who has a row, is as usual.
    void participantsTableAtItsLimit_data() {
        QTest::addColumn<QString>("participant");
        QTest::addColumn<int>("room"); // bytes left below the limit
        QTest::addColumn<bool>("added");
        // "sub-b\tn/a\n" is 10 bytes.
        QTest::newRow("a new row that would pass it") << QStringLiteral("b") << 9 << false;
        QTest::newRow("a new row that just fits") << QStringLiteral("b") << 10 << true;
        QTest::newRow("a participant who has a row") << QStringLiteral("a") << 0 << false;
    }
    void participantsTableAtItsLimit() {
        QFETCH(QString, participant);
        QFETCH(int, room);
        QFETCH(bool, added);
        constexpr qsizetype limit = 16 * 1024 * 1024;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        const QByteArray head("participant_id\tnotes\nsub-a\t");
        const QByteArray lab = head + QByteArray(limit - room - head.size() - 1, 'x') + '\n';
        QVERIFY(setContents(path, lab));
        const QString problem = prepareDataset(dir.path(), participant).reason();
        const bool refused = participant != QLatin1String("a") && !added;
        if (refused) {
            QCOMPARE(problem,
                     QStringLiteral("cannot add sub-b to %1: the file would grow past 16 MiB; the "
                                    "file was left as it is")
                         .arg(QDir::toNativeSeparators(path)));
            QCOMPARE(contents(path), lab);
        } else {
            QCOMPARE(problem, QString());
            QCOMPARE(contents(path), added ? lab + "sub-b\tn/a\n" : lab);
        }
    }

    // What cannot be made is said, with where; nothing half-made is left.
    void datasetThatCannotBeMadeIsToldWhy() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QVERIFY(setContents(blocker, "x"));
        const QString problem =
            prepareDataset(blocker + QStringLiteral("/results"), QString()).reason();
        QVERIFY2(problem.contains(QDir::toNativeSeparators(blocker)), qPrintable(problem));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocker")});

        // A folder where participants.tsv should be: the other files are made.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("results")));
        const QString results = dir.filePath(QStringLiteral("results"));
        QVERIFY(QDir(results).mkdir(QStringLiteral("participants.tsv")));
        const QString unreadable = prepareDataset(results, QString()).reason();
        const QString table =
            QDir::toNativeSeparators(results + QStringLiteral("/participants.tsv"));
        QVERIFY2(unreadable.startsWith(QStringLiteral("cannot read %1: ").arg(table)) &&
                     unreadable.count(table) == 1,
                 qPrintable(unreadable));
        QCOMPARE(entries(results), sharedFiles);

        // No lock to be had (a folder in the lock file's place): participants.tsv is not touched
        // without it, and said so; the other files are made.
        QTemporaryDir unlockable;
        const QString lockFile = unlockable.filePath(datasetLockName());
        QVERIFY(QDir(unlockable.path()).mkdir(datasetLockName()));
        const QString unlocked = prepareDataset(unlockable.path(), QStringLiteral("b")).reason();
        QVERIFY2(unlocked.startsWith(
                     QStringLiteral("cannot lock %1: ").arg(QDir::toNativeSeparators(lockFile))) &&
                     unlocked.endsWith(QStringLiteral("participants.tsv was left as it is")),
                 qPrintable(unlocked));
        QCOMPARE(entries(unlockable.path()),
                 (QStringList{datasetLockName(), QStringLiteral("README"),
                              QStringLiteral("dataset_description.json"),
                              QStringLiteral("participants.json")}));
    }

    // A timing check saved into a folder with no dataset yet makes the dataset (no participant
    // row), its report in code/ and the .bidsignore line; a second check that day gets a name of
    // its own, never the first's, and another day its own date. A series after it adds its row
    // as usual.
    void timingChecksAreSavedOnePerFile() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("lab/results"));
        const QDate day(2026, 3, 5);
        const SavedFile first = saveTimingCheck(root, "first check\n", day);
        QCOMPARE(first.outcome.reason(), QString());
        const QString code = QDir(root).filePath(QStringLiteral("code"));
        QCOMPARE(first.path, QDir(code).filePath(QStringLiteral("timing-check-2026-03-05.txt")));
        const SavedFile second = saveTimingCheck(root, "second check\n", day);
        QCOMPARE(second.outcome.reason(), QString());
        QCOMPARE(second.path, QDir(code).filePath(QStringLiteral("timing-check-2026-03-05-2.txt")));
        const SavedFile later = saveTimingCheck(root, "next day\n", day.addDays(1));
        QCOMPARE(later.path, QDir(code).filePath(QStringLiteral("timing-check-2026-03-06.txt")));

        QCOMPARE(contents(first.path), QByteArray("first check\n"));
        QCOMPARE(contents(second.path), QByteArray("second check\n"));
        QCOMPARE(contents(later.path), QByteArray("next day\n"));
        QCOMPARE(entries(code), (QStringList{QStringLiteral("timing-check-2026-03-05-2.txt"),
                                             QStringLiteral("timing-check-2026-03-05.txt"),
                                             QStringLiteral("timing-check-2026-03-06.txt")}));
        QStringList made =
            sharedFiles + QStringList{QStringLiteral(".bidsignore"), QStringLiteral("code")};
        made.sort();
        QCOMPARE(entries(root), made);
        QCOMPARE(contents(QDir(root).filePath(QStringLiteral(".bidsignore"))),
                 QByteArray("code/timing-check-*.txt\n"));
        QCOMPARE(contents(QDir(root).filePath(QStringLiteral("participants.tsv"))),
                 QByteArray("participant_id\n"));

        QCOMPARE(prepareDataset(root, QStringLiteral("p1")).reason(), QString());
        QCOMPARE(contents(QDir(root).filePath(QStringLiteral("participants.tsv"))),
                 QByteArray("participant_id\nsub-p1\n"));
    }

    // A name that is taken, by whatever is there (a file the lab put there, a link to nothing),
    // is passed over and left as it is.
    void timingCheckNeverTakesANameThatIsThere() {
        QTemporaryDir dir;
        const QString code = dir.filePath(QStringLiteral("code"));
        QVERIFY(QDir().mkdir(code));
        const QString labs = QDir(code).filePath(QStringLiteral("timing-check-2026-03-05.txt"));
        QVERIFY(setContents(labs, "the lab's own\n"));
#ifdef Q_OS_UNIX
        const QString link = QDir(code).filePath(QStringLiteral("timing-check-2026-03-05-2.txt"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), link));
        const QString expected = QStringLiteral("timing-check-2026-03-05-3.txt");
#else
        const QString expected = QStringLiteral("timing-check-2026-03-05-2.txt");
#endif
        const SavedFile saved = saveTimingCheck(dir.path(), "check\n", QDate(2026, 3, 5));
        QCOMPARE(saved.outcome.reason(), QString());
        QCOMPARE(saved.path, QDir(code).filePath(expected));
        QCOMPARE(contents(saved.path), QByteArray("check\n"));
        QCOMPARE(contents(labs), QByteArray("the lab's own\n"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
    }

    // Stations saving into one dataset at the same moment each get a file of their own.
    void timingChecksSavedAtOnceAreAllKept() {
        QTemporaryDir dir;
        constexpr int stations = 8;
        std::vector<SavedFile> saved(stations);
        std::vector<std::thread> threads;
        for (int i = 0; i < stations; ++i)
            threads.emplace_back([&, i] {
                saved[size_t(i)] = saveTimingCheck(
                    dir.path(), "station " + QByteArray::number(i) + '\n', QDate(2026, 3, 5));
            });
        for (std::thread &thread : threads)
            thread.join();
        QSet<QString> paths;
        for (int i = 0; i < stations; ++i) {
            const SavedFile &one = saved[size_t(i)];
            QCOMPARE(one.outcome.reason(), QString());
            QCOMPARE(contents(one.path), "station " + QByteArray::number(i) + '\n');
            paths.insert(one.path);
        }
        QCOMPARE(paths.size(), stations);
        QCOMPARE(entries(dir.filePath(QStringLiteral("code"))).size(), stations);
        QCOMPARE(contents(dir.filePath(QStringLiteral(".bidsignore"))),
                 QByteArray("code/timing-check-*.txt\n"));
    }

    // The lab's .bidsignore keeps every line it has, in its own line ends; the reports' line is
    // added once.
    void bidsIgnoreKeepsTheLabsLines_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("the lab's lines")
            << QByteArray("extra_data/\n*.log\n")
            << QByteArray("extra_data/\n*.log\ncode/timing-check-*.txt\n");
        QTest::newRow("no line end after the last line")
            << QByteArray("extra_data/") << QByteArray("extra_data/\ncode/timing-check-*.txt\n");
        QTest::newRow("CR LF line ends")
            << QByteArray("extra_data/\r\n")
            << QByteArray("extra_data/\r\ncode/timing-check-*.txt\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray("code/timing-check-*.txt\n");
        QTest::newRow("the line there already")
            << QByteArray("code/timing-check-*.txt\nextra_data/\n")
            << QByteArray("code/timing-check-*.txt\nextra_data/\n");
        QTest::newRow("the line there already, CR LF, no last line end")
            << QByteArray("extra_data/\r\ncode/timing-check-*.txt")
            << QByteArray("extra_data/\r\ncode/timing-check-*.txt");
        QTest::newRow("a line that is only like it")
            << QByteArray("code/timing-check-*.txt.bak\n")
            << QByteArray("code/timing-check-*.txt.bak\ncode/timing-check-*.txt\n");
    }
    void bidsIgnoreKeepsTheLabsLines() {
        QFETCH(QByteArray, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral(".bidsignore"));
        QVERIFY(setContents(path, before));
        for (int check = 0; check < 2; ++check) {
            const SavedFile saved = saveTimingCheck(dir.path(), "check\n", QDate(2026, 3, 5));
            QCOMPARE(saved.outcome.reason(), QString());
            QTEST(contents(path), "after");
        }
    }

    // What cannot be saved is said, with where. The report does not need the lock (it cannot be
    // overwritten), the shared files do: without it they are left as they are.
    void timingCheckThatCannotBeSavedIsToldWhy() {
        QTemporaryDir dir;
        const QDate day(2026, 3, 5);
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        QVERIFY(setContents(blocker, "x"));
        SavedFile saved = saveTimingCheck(blocker + QStringLiteral("/results"), "check\n", day);
        QVERIFY2(saved.outcome.reason().contains(QDir::toNativeSeparators(blocker)),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(saved.path, QString());
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocker")});

        // A file where code/ should be: no report, and said where.
        QTemporaryDir noCode;
        const QString code = noCode.filePath(QStringLiteral("code"));
        QVERIFY(setContents(code, "x"));
        saved = saveTimingCheck(noCode.path(), "check\n", day);
        QVERIFY2(saved.outcome.reason().contains(QDir::toNativeSeparators(code)),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(saved.path, QString());
        QCOMPARE(contents(code), QByteArray("x"));

        // A folder where .bidsignore should be: the report is saved, the folder left.
        QTemporaryDir noIgnore;
        const QString ignore = noIgnore.filePath(QStringLiteral(".bidsignore"));
        QVERIFY(QDir().mkdir(ignore));
        saved = saveTimingCheck(noIgnore.path(), "check\n", day);
        QVERIFY2(saved.outcome.reason().startsWith(
                     QStringLiteral("cannot read %1: ").arg(QDir::toNativeSeparators(ignore))) &&
                     saved.outcome.reason().endsWith(QStringLiteral("left as it is")),
                 qPrintable(saved.outcome.reason()));
        QCOMPARE(contents(saved.path), QByteArray("check\n"));
        QVERIFY(QFileInfo(ignore).isDir());

        // No lock to be had: the report is saved; participants.tsv and .bidsignore are not
        // made, and said so.
        QTemporaryDir unlockable;
        QVERIFY(QDir(unlockable.path()).mkdir(datasetLockName()));
        saved = saveTimingCheck(unlockable.path(), "check\n", day);
        const QString reason = saved.outcome.reason();
        QVERIFY2(reason.startsWith(
                     QStringLiteral("cannot lock %1: ")
                         .arg(QDir::toNativeSeparators(unlockable.filePath(datasetLockName())))) &&
                     reason.contains(QStringLiteral("participants.tsv was left as it is")) &&
                     reason.endsWith(QStringLiteral(".bidsignore was left as it is")),
                 qPrintable(reason));
        QCOMPARE(contents(saved.path), QByteArray("check\n"));
        QCOMPARE(entries(unlockable.path()),
                 (QStringList{datasetLockName(), QStringLiteral("README"), QStringLiteral("code"),
                              QStringLiteral("dataset_description.json"),
                              QStringLiteral("participants.json")}));
    }
};

QTEST_APPLESS_MAIN(TestBidsDataset)
#include "test_bids_dataset.moc"
