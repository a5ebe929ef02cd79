// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// The file steps inside a dataset, on real folders: no link is ever followed.

#include "storage/DatasetFolder.h"
#include "storage/OpenFile.h"
#include "tests/support/FailingSync.h"
#include "tests/support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_WIN
constexpr char noLinks[] = "a symbolic link needs a privilege on Windows (QFile::link makes a "
                           "shortcut)";
#endif

// A folder outside the study with a file and a folder of the user's own, which a link put into
// the study by someone else points at.
struct Home {
    QTemporaryDir dir;
    QString study = dir.filePath(QStringLiteral("study"));
    QString secret = dir.filePath(QStringLiteral("home/secret"));
    QString privateFolder = dir.filePath(QStringLiteral("home/private"));

    bool make() {
        return QDir().mkpath(study) && QDir().mkpath(privateFolder) &&
               setContents(secret, "the user's own\n") &&
               QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner);
    }
    bool untouched() const {
        return contents(secret) == "the user's own\n" && entries(privateFolder).isEmpty()
#ifdef Q_OS_UNIX
               && modeOf(secret) == 0600
#endif
            ;
    }
};

#ifdef Q_OS_UNIX
// Sets path's (a link's own) last change back by seconds.
bool age(const QString &path, int seconds) {
    const timespec then{::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) ==
           0;
}
#endif

} // namespace

class TestDatasetFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A link where a file or folder of the dataset belongs (put there by anyone who may write
    // the study folder) is refused, by name, and left; what it points at is never read, written,
    // entered or made. A file swapped for a link to itself is no longer the one at its name.
    void linkIsNeverFollowed_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("reading a file") << QStringLiteral("read");
        QTest::newRow("replacing a file") << QStringLiteral("replace");
        QTest::newRow("making a file") << QStringLiteral("create");
        QTest::newRow("entering a folder") << QStringLiteral("enter");
        QTest::newRow("making a folder") << QStringLiteral("make folder");
        QTest::newRow("the open file swapped for a link to it") << QStringLiteral("swap");
    }
    void linkIsNeverFollowed() {
#ifdef Q_OS_WIN
        QSKIP(noLinks);
#else
        QFETCH(QString, step);
        Home home;
        QVERIFY(home.make());
        const DatasetFolder study = DatasetFolder::openRoot(home.study);
        QVERIFY2(study.isOpen(), qPrintable(study.outcome().reason()));
        const QString name = QStringLiteral("participants.tsv");
        const QString path = study.filePath(name);
        const bool folderStep =
            step == QLatin1String("enter") || step == QLatin1String("make folder");
        if (step != QLatin1String("swap"))
            QVERIFY(QFile::link(folderStep ? home.privateFolder : home.secret, path));

        QString reason;
        if (step == QLatin1String("read")) {
            const FileRead read = study.readFile(name, 1024);
            QVERIFY(!read.ok());
            reason = read.reason();
        } else if (step == QLatin1String("replace")) {
            reason = study.replaceFile(name, "participant_id\n", FileAccess{070, true}).reason();
        } else if (step == QLatin1String("create")) {
            const Result<std::optional<int>> made =
                study.createFileWith(name, "participant_id\n", {});
            // Taken, as by any file: the next name is tried.
            QVERIFY2(made.ok(), qPrintable(made.reason()));
            QCOMPARE(made.value(), std::nullopt);
        } else if (folderStep) {
            const DatasetFolder inside = study.openFolders(name + QStringLiteral("/beh"), {},
                                                           step != QLatin1String("enter"));
            QVERIFY(!inside.isOpen());
            reason = inside.outcome().reason();
        } else {
            const Result<std::optional<int>> made =
                study.createFileWith(name, "participant_id\n", {});
            QVERIFY2(made.ok() && made.value(), qPrintable(made.reason()));
            const int fd = *made.value();
            QVERIFY(study.holdsOpenFile(fd, name));
            QVERIFY(QFile::rename(path, home.secret + QStringLiteral(".moved")));
            QVERIFY(QFile::link(home.secret + QStringLiteral(".moved"), path));
            // Through the link the file is still there: a path's check would say so.
            QVERIFY(isOpenFileAt(fd, path));
            QVERIFY(!study.holdsOpenFile(fd, name));
            ::close(fd);
            return;
        }
        if (step != QLatin1String("create"))
            QCOMPARE(reason, linkRefused(path));
        QVERIFY(home.untouched());
        QVERIFY(QFileInfo(path).isSymLink());
        QCOMPARE(entries(home.study), QStringList{name});
#endif
    }

    // Whoever made the file that is replaced, the new one is the program's: its own mode for the
    // folder, plus the read bits the old one had; never others' write, execution or set-ID bits.
    void replacedFileGetsNoMoreThanTheProgramGives_data() {
        QTest::addColumn<int>("groupBits");
        QTest::addColumn<int>("before"); // -1: no file there
        QTest::addColumn<int>("after");
        QTest::newRow("a new file, the user's alone") << 0 << -1 << 0600;
        QTest::newRow("a new file, a shared study") << 070 << -1 << 0660;
        QTest::newRow("a file everyone may write") << 0 << 0666 << 0644;
        QTest::newRow("set-user-ID, everyone's, in a shared study") << 070 << 04777 << 0664;
        QTest::newRow("read-only") << 0 << 0400 << 0600;
    }
    void replacedFileGetsNoMoreThanTheProgramGives() {
#ifdef Q_OS_WIN
        QSKIP("Windows has no permission bits: files take the access list of their folder");
#else
        QFETCH(int, groupBits);
        QFETCH(int, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("participants.tsv"));
        if (before >= 0) {
            QVERIFY(setContents(path, "old\n"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        }
        const mode_t savedMask = ::umask(0);
        const Outcome replaced = DatasetFolder::openRoot(dir.path())
                                     .replaceFile(QStringLiteral("participants.tsv"), "new\n",
                                                  FileAccess{groupBits, groupBits != 0});
        ::umask(savedMask);
        QVERIFY2(replaced.ok(), qPrintable(replaced.reason()));
        QCOMPARE(contents(path), QByteArray("new\n"));
        QTEST(modeOf(path), "after");
#endif
    }

    // A file made with its first bytes has them from the moment it has its name: while they are
    // synced under a temporary name, the name is not there yet. A name that is taken is never
    // written, costs no sync, and nothing is left of the try.
    void madeFileHasItsBytesFromItsName() {
        QTemporaryDir dir;
        const DatasetFolder folder = DatasetFolder::openRoot(dir.path());
        const QString name = QStringLiteral("run-1_beh.tsv");
        const QByteArray header("trial_number\tstimulus_ms\n");
        std::optional<Result<std::optional<int>>> made;
        holdSyncs();
        std::thread making([&] { made = folder.createFileWith(name, header, {}); });
        QTRY_VERIFY2_WITH_TIMEOUT(syncsWaiting() > 0, "the new file's sync", 60'000);
        const QStringList whileSyncing = entries(dir.path());
        releaseSyncs();
        making.join();
        QCOMPARE(whileSyncing.size(), 1);
        QVERIFY2(isTemporaryName(whileSyncing.first()), qPrintable(whileSyncing.first()));
        QVERIFY2(made->ok() && made->value(), qPrintable(made->reason()));
        const int fd = *made->value();
        QCOMPARE(entries(dir.path()), QStringList{name});
        QCOMPARE(contents(folder.filePath(name)), header);
        // The descriptor writes on after the first bytes.
        const Result<qint64> written =
            writeOpenFileAt(fd, folder.filePath(name), "1\t250\n", 6, header.size());
        QVERIFY2(written.ok(), qPrintable(written.reason()));
        QCOMPARE(written.value(), qint64(6));
        QVERIFY(closeOpenFile(fd, folder.filePath(name)).ok());

        // Passed over before anything is written or synced: a series looking for its run on a
        // slow share pays nothing for the runs that are taken.
        const int failedBefore = failedSyncs();
        failNextSyncs(1);
        const Result<std::optional<int>> again = folder.createFileWith(name, "other\n", {});
        failNextSyncs(0);
        QVERIFY2(again.ok(), qPrintable(again.reason()));
        QCOMPARE(again.value(), std::nullopt);
        QCOMPARE(failedSyncs(), failedBefore);
        QCOMPARE(contents(folder.filePath(name)), header + "1\t250\n");
        QCOMPARE(entries(dir.path()), QStringList{name});
    }

    // What a crash left between making a temporary file and moving it into place goes; what
    // another station may be writing now (changed within the minute), what only looks like one,
    // and a link of that name, stay.
    void leftoversOfACrashAreRemoved() {
#ifdef Q_OS_WIN
        QSKIP(noLinks);
#else
        Home home;
        QVERIFY(home.make());
        const QDir study(home.study);
        const QString stale = QStringLiteral(".participants.tsv.0123abcd.tmp");
        const QString fresh = QStringLiteral(".sub-a_beh.json.89abcdef.tmp");
        const QString link = QStringLiteral(".README.fedcba98.tmp");
        const QString alike = QStringLiteral(".notes.tmp");
        const QString folder = QStringLiteral(".code.01234567.tmp");
        for (const QString &name : {stale, fresh, alike})
            QVERIFY(setContents(study.filePath(name), "x"));
        QVERIFY(QFile::link(home.secret, study.filePath(link)));
        QVERIFY(study.mkdir(folder));
        for (const QString &name : {stale, link, alike, folder})
            QVERIFY2(age(study.filePath(name), 120), qPrintable(name));

        DatasetFolder::openRoot(home.study).removeLeftovers();
        QStringList kept{fresh, link, alike, folder};
        kept.sort();
        QCOMPARE(entries(home.study), kept);
        QVERIFY(home.untouched());
#endif
    }
};

QTEST_APPLESS_MAIN(TestDatasetFolder)
#include "test_dataset_folder.moc"
