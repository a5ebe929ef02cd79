// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/BidsDataset.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// In the order entries() sorts them, capitals before small letters, so a listing can be compared
// whole: a missing file fails the comparison, and so does a stray one such as a leftover temporary
// file.
const QStringList sharedFiles{QStringLiteral("README"), QStringLiteral("dataset_description.json"),
                              QStringLiteral("participants.json"),
                              QStringLiteral("participants.tsv")};

} // namespace

// Checks the naming functions on plain strings and prepareDataset on real folders. prepareDataset
// answers with an empty string when it succeeded and with the problem in words when it did not, so
// the tests compare its answer first and then read back what is on disk. Each test that touches
// the disk has a temporary folder of its own, so no test depends on what another left behind.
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
        // Neither lab nor results exists yet, so prepareDataset has two levels to create before it
        // can write a file.
        const QString root = dir.filePath(QStringLiteral("lab/results"));
        QCOMPARE(prepareDataset(root, QStringLiteral("p1")), QString());
        QCOMPARE(entries(root), sharedFiles);

        QJsonParseError error{};
        const QJsonObject description =
            QJsonDocument::fromJson(contents(root + QStringLiteral("/dataset_description.json")),
                                    &error)
                .object();
        // Text that does not parse gives an empty object, so without this check broken JSON would
        // show up only as a missing key below.
        QCOMPARE(error.error, QJsonParseError::NoError);
        // toString() is empty for a key that is absent, is not a string or holds an empty one, so
        // one check covers the three cases. The key is the failure message.
        for (const char *key : {"Name", "BIDSVersion", "DatasetType"})
            QVERIFY2(!description.value(QLatin1String(key)).toString().isEmpty(), key);
        QVERIFY(description.value(QStringLiteral("GeneratedBy")).isArray());
        const QJsonObject participants =
            QJsonDocument::fromJson(contents(root + QStringLiteral("/participants.json")), &error)
                .object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QVERIFY(participants.contains(QStringLiteral("participant_id")));
        QVERIFY(!contents(root + QStringLiteral("/README")).isEmpty());
        // The header and the first participant are there after a single call: the label p1 is
        // stored with its prefix, as sub-p1.
        QCOMPARE(contents(root + QStringLiteral("/participants.tsv")),
                 QByteArray("participant_id\nsub-p1\n"));

        // The bytes after the first call are the reference for the files that later calls must
        // leave alone.
        QMap<QString, QByteArray> before;
        for (const QString &name : sharedFiles)
            before[name] = contents(QDir(root).filePath(name));
        // The table already has sub-p1, so p1 adds nothing, the empty participant adds
        // sub-unassigned and p2 adds sub-p2. The last two repeat earlier ones and add nothing.
        // Rows are appended, not sorted, which is why sub-unassigned stands before sub-p2 in the
        // expected table.
        for (const QString &participant : {QStringLiteral("p1"), QString(), QStringLiteral("p2"),
                                           QStringLiteral("p1"), QString()})
            QCOMPARE(prepareDataset(root, participant), QString());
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
        // participants.tsv is not in this list because it does change: new participants are added
        // to it. It has tests of its own below.
        for (const char *name : {"dataset_description.json", "README", "participants.json"}) {
            QTest::addRow("%s, edited", name)
                << QString::fromLatin1(name) << QStringLiteral("edited");
            QTest::addRow("%s, empty", name)
                << QString::fromLatin1(name) << QStringLiteral("empty");
#ifdef Q_OS_UNIX
            // An existence check that follows links takes a link to nothing for a missing file.
            // Code relying on it alone would write through the link and create the target, or put
            // a file in the link's place.
            QTest::addRow("%s, a link to nothing", name)
                << QString::fromLatin1(name) << QStringLiteral("link");
#endif
        }
    }
    // Only the file under test is there beforehand. The call must leave it alone and still make
    // the others around it, so one existing file does not count as a finished dataset.
    void labsFilesAreNeverRewritten() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Empty for the "empty" rows, where no bytes must be added later; the "link" rows do not
        // use it.
        const QByteArray edited = kind == QLatin1String("edited")
                                      ? QByteArray("{\"Name\": \"Spring study, edited\"}\n")
                                      : QByteArray();
        // The target "elsewhere" is not created, which is what makes the link point to nothing.
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere")), path));
        else
            QVERIFY(setContents(path, edited));

        QCOMPARE(prepareDataset(dir.path(), QStringLiteral("p1")), QString());
        if (kind == QLatin1String("link")) {
            // Two ways to go wrong are told apart: the link replaced by a regular file, and the
            // file written through the link to its target.
            QVERIFY(QFileInfo(path).isSymLink());
            QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("elsewhere"))));
        } else {
            QCOMPARE(contents(path), edited);
        }
        // The broken link is in this listing too, because entries() asks for system entries as
        // well.
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // participants.tsv as the lab keeps it: their columns and rows stay, a new participant's
    // row gets "n/a" in the lab's columns, the file's own line ends and whatever its last line
    // lacked.
    void participantsTableKeepsTheLabsColumns_data() {
        // Both tables are raw bytes, so line ends, byte order marks and a missing last line end
        // count in the comparison.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("participant");
        QTest::addColumn<QByteArray>("after");
        // The header decides how many cells a new row has: three columns give sub-b and two times
        // n/a.
        QTest::newRow("the lab's columns get n/a")
            << QByteArray("participant_id\tage\tgroup\nsub-a\t23\tcontrol\n") << QStringLiteral("b")
            << QByteArray("participant_id\tage\tgroup\nsub-a\t23\tcontrol\nsub-b\tn/a\tn/a\n");
        // The id goes where the header has participant_id, here second, so the new row starts with
        // n/a.
        QTest::newRow("participant_id not the first column")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n") << QStringLiteral("b")
            << QByteArray("age\tparticipant_id\n31\tsub-a\nn/a\tsub-b\n");
        QTest::newRow("a participant already there")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\t40\n") << QStringLiteral("a")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\t40\n");
        QTest::newRow("a participant already there, in the lab's column order")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n") << QStringLiteral("a")
            << QByteArray("age\tparticipant_id\n31\tsub-a\n");
        // sub-a is the beginning of sub-a1, so a search for the text in the file would take the
        // participant for present. Whole cells have to be compared.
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
        // Split at the line feed alone, the last cells would read "participant_id\r" and
        // "sub-a\r": the column would not be found, or the participant would be added a second
        // time.
        QTest::newRow("CR LF, participant_id the last column")
            << QByteArray("age\tparticipant_id\r\n23\tsub-a\r\n") << QStringLiteral("a")
            << QByteArray("age\tparticipant_id\r\n23\tsub-a\r\n");
        // The line end comes before the new row as well as after it; otherwise the row would run
        // on from the last cell as "23sub-b".
        QTest::newRow("no line end after the last row")
            << QByteArray("participant_id\tage\nsub-a\t23") << QStringLiteral("b")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\tn/a\n");
        QTest::newRow("CR LF, no line end after the last row")
            << QByteArray("participant_id\r\nsub-a") << QStringLiteral("b")
            << QByteArray("participant_id\r\nsub-a\r\nsub-b\r\n");
        // With no row to go by, the new line ends in a plain line feed.
        QTest::newRow("the header alone, no line end")
            << QByteArray("participant_id") << QStringLiteral("b")
            << QByteArray("participant_id\nsub-b\n");
        // The two blank lines go and the new row follows sub-a directly, so the table has no gap
        // in the middle.
        QTest::newRow("blank lines after the last row")
            << QByteArray("participant_id\tage\nsub-a\t23\n\n\n") << QStringLiteral("b")
            << QByteArray("participant_id\tage\nsub-a\t23\nsub-b\tn/a\n");
        QTest::newRow("CR LF, a blank line after the last row")
            << QByteArray("participant_id\r\nsub-a\r\n\r\n") << QStringLiteral("b")
            << QByteArray("participant_id\r\nsub-a\r\nsub-b\r\n");
        // The three bytes of the mark stay at the start of the file but are not part of the first
        // column's name; taken as part of it, participant_id would not be found.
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
        // The table is there before the dataset is, so prepareDataset meets it as a file the lab
        // brought along.
        QVERIFY(setContents(path, before));
        QCOMPARE(prepareDataset(dir.path(), participant), QString());
        QTEST(contents(path), "after");
        // The other three files are made next to the existing table, and rewriting the table
        // leaves no second file behind.
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // A table without a participant_id column is not one the program understands: it is left
    // as it is, said so, and the other files are made all the same.
    void participantsTableWithoutIdColumnIsLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        const QByteArray lab("subject\tage\nsub-a\t23\n");
        QVERIFY(setContents(path, lab));
        const QString problem = prepareDataset(dir.path(), QStringLiteral("b"));
        // The message has to name both the file, in the platform's own path style, and the column
        // that is lacking, so that the lab can put it right.
        QVERIFY2(problem.contains(QDir::toNativeSeparators(path)) &&
                     problem.contains(QStringLiteral("participant_id")),
                 qPrintable(problem));
        // No row for b was added, although b is not in the table.
        QCOMPARE(contents(path), lab);
        QCOMPARE(entries(dir.path()), sharedFiles);
    }

    // What cannot be made is said, with where; nothing half-made is left.
    void datasetThatCannotBeMadeIsToldWhy() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("blocker"));
        // A regular file in the place of a parent folder stops the creation for root too, which
        // missing permissions would not.
        QVERIFY(setContents(blocker, "x"));
        const QString problem = prepareDataset(blocker + QStringLiteral("/results"), QString());
        QVERIFY2(problem.contains(QDir::toNativeSeparators(blocker)), qPrintable(problem));
        // The blocker is still the only entry, so the failed call left no folder or file beside
        // it.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("blocker")});

        // A folder where participants.tsv should be: the other files are made.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("results")));
        const QString results = dir.filePath(QStringLiteral("results"));
        // A folder cannot be opened as a file, whoever runs the test, so reading the table is
        // certain to fail while its neighbours can still be written.
        QVERIFY(QDir(results).mkdir(QStringLiteral("participants.tsv")));
        const QString unreadable = prepareDataset(results, QString());
        const QString table =
            QDir::toNativeSeparators(results + QStringLiteral("/participants.tsv"));
        // The system's reason follows the colon and varies, so only the start is compared. The
        // count makes sure that the path is not told a second time in that reason.
        QVERIFY2(unreadable.startsWith(QStringLiteral("cannot read %1: ").arg(table)) &&
                     unreadable.count(table) == 1,
                 qPrintable(unreadable));
        // The list is complete because the folder itself stands for the participants.tsv entry.
        QCOMPARE(entries(results), sharedFiles);
    }
};

QTEST_APPLESS_MAIN(TestBidsDataset)
#include "test_bids_dataset.moc"
