// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "storage/SafeFile.h"
#include "tests/support/FailingSync.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// What a read found, as the tables spell it.
enum class Found { Read, Missing, Unreadable };
Found found(const FileRead &read) {
    return !read.ok() ? Found::Unreadable : read.value() ? Found::Read : Found::Missing;
}

// The outcome as a flag with its reason in error, so each case reads as the steps it takes.
bool done(const Outcome &outcome, QString *error) {
    *error = outcome.reason();
    return outcome.ok();
}

constexpr qint64 limit = 1024 * 1024;

#ifdef Q_OS_WIN

// Why a kind of thing cannot be put at a path here; empty when it can.
QString unavailableHere(const QString &kind) {
    if (kind == QLatin1String("fifo"))
        return QStringLiteral("Windows has no FIFOs in its folders");
    if (kind.startsWith(QLatin1String("link")))
        return QStringLiteral("a symbolic link needs a privilege on Windows (QFile::link makes a "
                              "shortcut)");
    return {};
}

bool makeAt(const QString &path, const QString &kind) {
    if (kind == QLatin1String("file"))
        return setContents(path, "key=value\n");
    if (kind == QLatin1String("empty file"))
        return setContents(path, QByteArray());
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("sparse 200 MB")) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(200 << 20);
    }
    if (kind == QLatin1String("one byte too many"))
        return setContents(path, QByteArray(limit + 1, 'x'));
    return kind == QLatin1String("nothing");
}

// Windows has no permission bits: what is made takes its folder's access list.
constexpr char noModes[] = "Windows has no permission bits: files and folders take the access "
                           "list of the folder they are made in";

#else

QString unavailableHere(const QString &) {
    return {};
}

bool isFifo(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// What the tests put at a path: kinds of things a user's file can turn out to be.
bool makeAt(const QString &path, const QString &kind) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("file"))
        return setContents(path, "key=value\n");
    if (kind == QLatin1String("empty file"))
        return setContents(path, QByteArray());
    if (kind == QLatin1String("link to file"))
        return setContents(path + QStringLiteral(".target"), "key=value\n") &&
               QFile::link(path + QStringLiteral(".target"), path);
    if (kind == QLatin1String("fifo"))
        return ::mkfifo(name.constData(), 0600) == 0;
    if (kind == QLatin1String("link to /dev/zero"))
        return QFile::link(QStringLiteral("/dev/zero"), path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path);
    if (kind == QLatin1String("sparse 200 MB"))
        return setContents(path, QByteArray()) && ::truncate(name.constData(), 200 << 20) == 0;
    if (kind == QLatin1String("one byte too many"))
        return setContents(path, QByteArray(limit + 1, 'x'));
    return kind == QLatin1String("nothing");
}

// A umask that would let others read, for as long as it lives.
struct OpenUmask {
    mode_t saved = ::umask(022);
    ~OpenUmask() { ::umask(saved); }
};

#endif

} // namespace

class TestSafeFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A FIFO (nobody writing), a link to a device that never ends and a 200 MB file (sparse,
    // so it takes no room) are refused by what they are or how large they claim to be: the read
    // neither blocks nor reads. Should any be opened and read, the test hangs or says so.
    void readsOnlyARegularFileWithinTheLimit_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // after "cannot read <path>: "
        const int read = int(Found::Read);
        const int missing = int(Found::Missing);
        const int unreadable = int(Found::Unreadable);
        QTest::newRow("a regular file")
            << QStringLiteral("file") << read << QByteArray("key=value\n") << QString();
        QTest::newRow("an empty file")
            << QStringLiteral("empty file") << read << QByteArray() << QString();
        QTest::newRow("a link to a regular file")
            << QStringLiteral("link to file") << read << QByteArray("key=value\n") << QString();
        QTest::newRow("nothing there")
            << QStringLiteral("nothing") << missing << QByteArray() << QString();
        QTest::newRow("a FIFO") << QStringLiteral("fifo") << unreadable << QByteArray()
                                << QStringLiteral("not a regular file");
        QTest::newRow("a link to /dev/zero")
            << QStringLiteral("link to /dev/zero") << unreadable << QByteArray()
            << QStringLiteral("not a regular file");
        QTest::newRow("a folder") << QStringLiteral("folder") << unreadable << QByteArray()
                                  << QStringLiteral("not a regular file");
        QTest::newRow("a sparse 200 MB file")
            << QStringLiteral("sparse 200 MB") << unreadable << QByteArray()
            << QStringLiteral("larger than 1048576 bytes");
        QTest::newRow("one byte over the limit")
            << QStringLiteral("one byte too many") << unreadable << QByteArray()
            << QStringLiteral("larger than 1048576 bytes");
    }
    void readsOnlyARegularFileWithinTheLimit() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (const QString why = unavailableHere(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        QVERIFY(makeAt(path, kind));

        const FileRead result = readRegularFile(path, limit);
        QTEST(int(found(result)), "status");
        QTEST(result.ok() ? result.value().value_or(QByteArray()) : QByteArray(), "bytes");
        QCOMPARE(
            result.reason(),
            reason.isEmpty()
                ? QString()
                : QStringLiteral("cannot read %1: %2").arg(QDir::toNativeSeparators(path), reason));
    }

    // A new file is the user's alone, whatever the umask; a replaced one keeps exactly the mode
    // it had, even one the umask would have narrowed.
    void replacedFileKeepsItsModeANewOneIsPrivate_data() {
        QTest::addColumn<int>("before"); // -1: no file yet
        QTest::addColumn<int>("after");
        QTest::newRow("a new file") << -1 << 0600;
        QTest::newRow("a file others may read") << 0644 << 0644;
        QTest::newRow("a file the group may write") << 0660 << 0660;
        QTest::newRow("a private file") << 0600 << 0600;
    }
    void replacedFileKeepsItsModeANewOneIsPrivate() {
#ifdef Q_OS_WIN
        QSKIP(noModes);
#else
        QFETCH(int, before);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        if (before >= 0) {
            QVERIFY(setContents(path, "an older, longer file that must not show through\n"));
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(before)), 0);
        }
        const OpenUmask umask;
        QString error = QStringLiteral("left over");
        QVERIFY(done(replaceFileAtomically(path, "key=value\n"), &error));
        QCOMPARE(contents(path), QByteArray("key=value\n"));
        QTEST(modeOf(path), "after");
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Quillon.ini")});
#endif
    }

    // A link is followed: the file it names gets the new bytes, and the link stays a link, in
    // its own folder, with no temporary file left in either.
    void aLinkIsFollowedAndStays() {
#ifdef Q_OS_WIN
        QSKIP(qPrintable(unavailableHere(QStringLiteral("link"))));
#else
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("config")));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dotfiles")));
        const QString target = dir.filePath(QStringLiteral("dotfiles/Quillon.ini"));
        const QString link = dir.filePath(QStringLiteral("config/Quillon.ini"));
        QVERIFY(setContents(target, "old\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);
        QVERIFY(QFile::link(QStringLiteral("../dotfiles/Quillon.ini"), link));

        QString error;
        QVERIFY2(done(replaceFileAtomically(link, "key=value\n"), &error), qPrintable(error));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).symLinkTarget(), target);
        QCOMPARE(contents(target), QByteArray("key=value\n"));
        QCOMPARE(modeOf(target), 0640);
        QCOMPARE(entries(dir.filePath(QStringLiteral("config"))),
                 QStringList{QStringLiteral("Quillon.ini")});
        QCOMPARE(entries(dir.filePath(QStringLiteral("dotfiles"))),
                 QStringList{QStringLiteral("Quillon.ini")});
#endif
    }

    // What is not a regular file is never written to, nor replaced by one: opening a FIFO to
    // write would wait for a reader, and a device is not the user's file.
    void refusesWhatIsNotARegularFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << QStringLiteral("fifo");
        QTest::newRow("a link to /dev/zero") << QStringLiteral("link to /dev/zero");
        QTest::newRow("a folder") << QStringLiteral("folder");
    }
    void refusesWhatIsNotARegularFile() {
        QFETCH(QString, kind);
        if (const QString why = unavailableHere(kind); !why.isEmpty())
            QSKIP(qPrintable(why));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Quillon.ini"));
        QVERIFY(makeAt(path, kind));
        const QStringList before = entries(dir.path());

        QString error;
        QVERIFY(!done(replaceFileAtomically(path, "key=value\n"), &error));
        QCOMPARE(error, QStringLiteral("cannot write %1: not a regular file")
                            .arg(QDir::toNativeSeparators(path)));
        QCOMPARE(entries(dir.path()), before);
#ifdef Q_OS_UNIX
        if (kind == QLatin1String("fifo"))
            QVERIFY(isFifo(path));
        else if (kind == QLatin1String("link to /dev/zero"))
            QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/zero"));
        else
#endif
            QVERIFY(QFileInfo(path).isDir());
    }

    // A sync that fails (the kernel may have dropped the new bytes) and a disk full to its last
    // byte: false with the reason, the old file as it was, no temporary file left behind.
    void failedReplaceLeavesTheOldFile_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the sync fails") << QStringLiteral("sync") << systemErrorText(EIO);
        QTest::newRow("the disk is full") << QStringLiteral("full disk") << systemErrorText(ENOSPC);
    }
    void failedReplaceLeavesTheOldFile() {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        std::optional<SmallTmpfs> disk;
        QTemporaryDir dir;
        QString folder = dir.path();
        if (fault == QLatin1String("full disk")) {
            disk.emplace(64 * 1024);
            SKIP_UNLESS_MOUNTED(*disk);
            folder = disk->path();
        }
        const QString path = QDir(folder).filePath(QStringLiteral("Quillon.ini"));
        QVERIFY(setContents(path, "old\n"));
        const QStringList before = entries(folder);
        const QByteArray bytes(10000, 'n');

        QString error;
        bool replaced = true;
        if (fault == QLatin1String("sync")) {
            failNextSyncs(1);
            replaced = done(replaceFileAtomically(path, bytes), &error);
            failNextSyncs(0);
        } else {
            QVERIFY(disk->fill());
            replaced = done(replaceFileAtomically(path, bytes), &error);
        }
        QVERIFY(!replaced);
        QCOMPARE(error,
                 QStringLiteral("cannot write %1: %2").arg(QDir::toNativeSeparators(path), reason));
        QCOMPARE(contents(path), QByteArray("old\n"));
        QStringList after = entries(folder);
        after.removeAll(QStringLiteral(".filler"));
        QCOMPARE(after, before);

        // Once the cause is gone the same call works: nothing was left in the way.
        if (disk)
            disk->makeRoom();
        QVERIFY2(done(replaceFileAtomically(path, bytes), &error), qPrintable(error));
        QCOMPARE(contents(path), bytes);
    }

    // Every missing folder is made the user's alone (whatever the umask); a folder that was
    // there keeps its mode.
    void createsPrivateFolders() {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("Tarnwell/Quillon/results"));
        QString error;
#ifdef Q_OS_WIN
        QVERIFY2(done(createPrivateFolders(folder), &error), qPrintable(error));
        QVERIFY(QFileInfo(folder).isDir());
#else
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const OpenUmask umask;
        QVERIFY2(done(createPrivateFolders(folder), &error), qPrintable(error));
        QCOMPARE(modeOf(dir.path()), 0755);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Tarnwell"))), 0700);
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Tarnwell/Quillon"))), 0700);
        QCOMPARE(modeOf(folder), 0700);
#endif
        // Already there: nothing to do, nothing to say.
        QVERIFY(done(createPrivateFolders(folder), &error));
    }

    // Inside a folder its group shares (a study folder of several stations' accounts), folders
    // take the root's group bits and set-group-ID bit and files the group's read and write bits,
    // whatever the umask; a root that is the user's alone keeps all private. Others never get
    // anything. A file that was there gains the group's bits; one that is there is never opened.
    void madeInsideARootTakeItsGroupAccess_data() {
        QTest::addColumn<int>("root");
        QTest::addColumn<int>("folder");
        QTest::addColumn<int>("file");
        QTest::newRow("the user's alone") << 0700 << 0700 << 0600;
        QTest::newRow("shared with the group, set-group-ID") << 02770 << 02770 << 0660;
        QTest::newRow("the group may read") << 02750 << 02750 << 0640;
        QTest::newRow("group and others may read") << 0755 << 0750 << 0640;
        QTest::newRow("the group may only pass through") << 0710 << 0710 << 0600;
    }
    void madeInsideARootTakeItsGroupAccess() {
#ifdef Q_OS_WIN
        QSKIP(noModes);
#else
        QFETCH(int, root);
        QFETCH(int, file);
        QTemporaryDir dir;
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(root)), 0);
        const FileAccess access = accessInside(dir.path());
        const mode_t savedMask = ::umask(077);
        QString error;
        const bool folders = done(
            createPrivateFolders(dir.filePath(QStringLiteral("sub-a/ses-1/beh")), access), &error);
        const QString made = dir.filePath(QStringLiteral("sub-a/made.tsv"));
        const QString replaced = dir.filePath(QStringLiteral("sub-a/replaced.tsv"));
        const bool written = setContents(replaced, "old\n") &&
                             ::chmod(QFile::encodeName(replaced).constData(), 0600) == 0 &&
                             done(replaceFileAtomically(replaced, "new\n", access), &error);
        const int fd = createNewFile(dir.filePath(QStringLiteral("sub-a/run-1.tsv")), access);
        const int again = createNewFile(dir.filePath(QStringLiteral("sub-a/run-1.tsv")), access);
        const int againError = errno;
        const bool replacedNew = done(replaceFileAtomically(made, "new\n", access), &error);
        ::umask(savedMask);
        QVERIFY2(folders && written && replacedNew, qPrintable(error));
        QVERIFY(fd >= 0);
        ::close(fd);
        QCOMPARE(again, -1);
        QCOMPARE(againError, EEXIST);

        for (const char *folder : {"sub-a", "sub-a/ses-1", "sub-a/ses-1/beh"})
            QTEST(modeOf(dir.filePath(QLatin1String(folder))), "folder");
        for (const char *name : {"sub-a/made.tsv", "sub-a/replaced.tsv", "sub-a/run-1.tsv"})
            QVERIFY2(modeOf(dir.filePath(QLatin1String(name))) == file, name);
        QCOMPARE(contents(replaced), QByteArray("new\n"));
        QCOMPARE(entries(dir.filePath(QStringLiteral("sub-a"))),
                 (QStringList{QStringLiteral("made.tsv"), QStringLiteral("replaced.tsv"),
                              QStringLiteral("run-1.tsv"), QStringLiteral("ses-1")}));
#endif
    }

    // Nothing can be made below a regular file, whoever runs the test; the reason names it.
    void noFolderUnderARegularFile_data() {
        QTest::addColumn<QString>("below"); // the folder, relative to the regular file
        QTest::newRow("two levels under it") << QStringLiteral("/Quillon/results");
        QTest::newRow("the file itself") << QString();
    }
    void noFolderUnderARegularFile() {
        QFETCH(QString, below);
        QTemporaryDir dir;
        const QString blocker = regularFileIn(dir);
        const QString folder = blocker + below;
        QString error;
        QVERIFY(!done(createPrivateFolders(folder), &error));
        QCOMPARE(error,
                 QStringLiteral("cannot create folder %1: %2 is not a folder")
                     .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(blocker)));
        QCOMPARE(contents(blocker), QByteArray("x"));
    }

    // Each new folder's entry is synced into its parent. Whichever sync fails, the call says
    // which folder, and the folder it had just made is gone again, so that the next call makes
    // it and syncs it anew rather than finding it there and trusting it.
    void syncsEveryFolderItMakes_data() {
        QTest::addColumn<QString>("existing"); // already there, below the temporary folder
        QTest::addColumn<QString>("failingParent");
        QTest::newRow("the first new folder") << QString() << QString();
        QTest::newRow("the second") << QStringLiteral("Tarnwell") << QStringLiteral("Tarnwell");
        QTest::newRow("the last") << QStringLiteral("Tarnwell/Quillon")
                                  << QStringLiteral("Tarnwell/Quillon");
    }
    void syncsEveryFolderItMakes() {
#ifdef Q_OS_WIN
        QSKIP("Windows has no call that syncs a folder: NTFS journals its entries");
#else
        QFETCH(QString, existing);
        QFETCH(QString, failingParent);
        QTemporaryDir dir;
        if (!existing.isEmpty())
            QVERIFY(QDir(dir.path()).mkpath(existing));
        const QString folder = dir.filePath(QStringLiteral("Tarnwell/Quillon/results"));
        const QString parent = QDir::cleanPath(dir.filePath(failingParent));

        QString error;
        failNextSyncs(1);
        const bool created = done(createPrivateFolders(folder), &error);
        failNextSyncs(0);
        QVERIFY(!created);
        QCOMPARE(error, QStringLiteral("cannot sync folder %1: %2")
                            .arg(QDir::toNativeSeparators(parent), systemErrorText(EIO)));
        QCOMPARE(entries(parent), QStringList());

        QVERIFY2(done(createPrivateFolders(folder), &error), qPrintable(error));
        QVERIFY(QFileInfo(folder).isDir());
#endif
    }
};

QTEST_APPLESS_MAIN(TestSafeFile)
#include "test_safe_file.moc"
