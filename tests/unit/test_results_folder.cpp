// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT
#include "results/ResultsFolder.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/ReadOnlyRemount.h"
#include "tests/support/SmallTmpfs.h"
#include "tests/support/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Every entry of the folder, hidden ones (a probe file left behind) included.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

} // namespace

class TestResultsFolder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { qputenv(dataRootVariable, QFile::encodeName(m_data.path())); }

    // The setting names a folder: empty for the per-user default, a relative path from home.
    void settingNamesTheFolder_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("folder");
        QTest::newRow("empty: the per-user default")
            << QString() << m_data.filePath(QStringLiteral("Tarnwell/Quillon/results"));
#ifdef Q_OS_WIN
        QTest::newRow("absolute, as written")
            << QStringLiteral("D:/lab//spring study/") << QStringLiteral("D:/lab/spring study");
#else
        QTest::newRow("absolute, as written")
            << QStringLiteral("/srv/lab//spring study/") << QStringLiteral("/srv/lab/spring study");
#endif
        QTest::newRow("relative, from home")
            << QStringLiteral("lab/../study") << QDir::home().filePath(QStringLiteral("study"));
    }
    void settingNamesTheFolder() {
        QFETCH(QString, setting);
        QFETCH(QString, folder);
        QCOMPARE(resultsFolderFor(setting), folder);
    }

    // Choosing the default folder, however spelled, keeps the setting empty: nothing new is
    // written, and the default follows the data folder.
    void choosingTheDefaultKeepsTheSettingEmpty_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("setting");
        const QString results = m_data.filePath(QStringLiteral("Tarnwell/Quillon/results"));
        QTest::newRow("the default") << results << QString();
        QTest::newRow("the default with a slash at its end")
            << results + QLatin1Char('/') << QString();
        QTest::newRow("its parent") << m_data.filePath(QStringLiteral("Tarnwell/Quillon"))
                                    << m_data.filePath(QStringLiteral("Tarnwell/Quillon"));
    }
    void choosingTheDefaultKeepsTheSettingEmpty() {
        QFETCH(QString, chosen);
        QTEST(settingForResultsFolder(chosen), "setting");
    }

    // Tried by doing it: the folder is made, private, and holds nothing afterwards; a folder that
    // cannot be made is named with the reason.
    void problem_data() {
        QTest::addColumn<QString>("under");   // what stands where the folder goes
        QTest::addColumn<QString>("problem"); // a part of the answer; empty when writable
        QTest::newRow("new, with its parents") << QString() << QString();
        QTest::newRow("existing") << QStringLiteral("folder") << QString();
        QTest::newRow("a regular file")
            << QStringLiteral("file") << QStringLiteral("is not a folder");
        QTest::newRow("below a regular file")
            << QStringLiteral("below a file") << QStringLiteral("is not a folder");
    }
    void problem() {
        QFETCH(QString, under);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        QString folder = dir.filePath(QStringLiteral("lab/spring/results"));
        QString blocker;
        if (under == QStringLiteral("folder"))
            QVERIFY(QDir().mkpath(folder));
        if (under == QStringLiteral("file"))
            folder = blocker = regularFileIn(dir);
        if (under == QStringLiteral("below a file"))
            folder = (blocker = regularFileIn(dir)) + QStringLiteral("/results");

        const QString answer = tryResultsFolder(folder).reason();
        if (problem.isEmpty()) {
            QCOMPARE(answer, QString());
            QVERIFY(QFileInfo(folder).isDir());
            QCOMPARE(entries(folder), QStringList());
            if (!under.isEmpty())
                return;
                // On Windows what is made takes its folder's access list (SafeFileWindows.cpp),
                // which QFileInfo does not read.
#ifdef Q_OS_UNIX
            for (const QString &made : {folder, dir.filePath(QStringLiteral("lab"))})
                QCOMPARE(QFileInfo(made).permissions() &
                             (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                              QFileDevice::ReadOther | QFileDevice::WriteOther),
                         QFileDevice::Permissions());
#endif
            return;
        }
        QVERIFY2(answer.contains(problem) && answer.contains(QDir::toNativeSeparators(blocker)),
                 qPrintable(answer));
        QVERIFY(QFileInfo(blocker).isFile());
    }

    // A folder that exists but takes no file, root or not: the probe finds it out.
    void readOnlyFolderIsAProblem() {
        SmallTmpfs disk(64 * 1024);
        SKIP_UNLESS_MOUNTED(disk);
        const QString folder = disk.filePath(QStringLiteral("results"));
        QVERIFY(QDir().mkpath(folder));
        QString whyNot;
        if (!remountReadOnly(disk, &whyNot))
            QSKIP(qPrintable(whyNot));
        const QString answer = tryResultsFolder(folder).reason();
        QVERIFY2(answer.contains(QDir::toNativeSeparators(folder)) &&
                     answer.contains(QStringLiteral("Read-only file system")),
                 qPrintable(answer));
    }

    // What is inside a dataset, on a real folder: the files a path would make there, through a
    // link too; a sibling folder that shares its name's start is not.
    void insideTheFolder_data() {
        QTest::addColumn<QString>("path"); // in the test's folder, which has results/ and link/
        QTest::addColumn<bool>("inside");
        QTest::newRow("the folder") << QStringLiteral("results") << true;
        QTest::newRow("a new file in it") << QStringLiteral("results/series.csv") << true;
        QTest::newRow("in folders not made yet") << QStringLiteral("results/a/b/x.csv") << true;
        QTest::newRow("beside it") << QStringLiteral("series.csv") << false;
        QTest::newRow("a sibling with its name") << QStringLiteral("results2/x.csv") << false;
        QTest::newRow("out again") << QStringLiteral("results/../x.csv") << false;
        QTest::newRow("through a link") << QStringLiteral("link/x.csv") << true;
    }
    void insideTheFolder() {
        QFETCH(QString, path);
        QFETCH(bool, inside);
        const QDir data(m_data.path());
        QVERIFY(data.mkpath(QStringLiteral("results")) && data.mkpath(QStringLiteral("results2")));
        if (path.startsWith(QStringLiteral("link/"))) {
#ifdef Q_OS_UNIX
            QVERIFY(QFile::link(data.filePath(QStringLiteral("results")),
                                data.filePath(QStringLiteral("link"))));
#else
            QSKIP("a symbolic link needs a privilege on Windows");
#endif
        }
        QCOMPARE(isInsideFolder(data.filePath(path), data.filePath(QStringLiteral("results"))),
                 inside);
    }

private:
    QTemporaryDir m_data;
};

QTEST_GUILESS_MAIN(TestResultsFolder)
#include "test_results_folder.moc"
