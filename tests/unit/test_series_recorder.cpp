#include "results/SeriesRecorder.h"
#include "tests/support/FileSystemFaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>


using Rows = QList<RecordedMeasurement>;
Q_DECLARE_METATYPE(Rows)

namespace {

const QByteArray header("number,stimulus_ms,second_button_ms\n");

QByteArray contents(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setContents(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}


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

    QDateTime m_now{QDate(2026, 12, 15), QTime(14, 3, 7)};
    std::function<QDateTime()> clock() {
        return [this] { return m_now; };
    }

private Q_SLOTS:
    void init() { m_now = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 7)); }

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
        QCOMPARE(recorder.filePath(), folder + QStringLiteral("/2026-12-15_14-03-07.csv"));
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
                 QStringLiteral("2026-12-15_14-04-12.csv"));
        recorder.startNewSeries();
        QCOMPARE(recorder.filePath(), QString());
        recorder.startNewSeries();
        QCOMPARE(entries(folder), QStringList{QStringLiteral("2026-12-15_14-04-12.csv")});
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-04-12.csv")),
                 header + "1,250,120\n2,260,130\n");
    }

    // Series in the same second, from one recorder or two, and names taken by a file or folder
    // of someone else's: every series gets a file of its own, and nothing there is touched.
    void namesInUseAreNeverReused() {
        QTemporaryDir dir;
        const QString folder = dir.path();
        const QString taken = folder + QStringLiteral("/2026-12-15_14-03-07.csv");
        QVERIFY(setContents(taken, "someone else's\n"));
        QVERIFY(QDir(folder).mkdir(QStringLiteral("2026-12-15_14-03-07-2.csv")));

        SeriesRecorder recorder(folder, clock());
        SeriesRecorder otherWindow(folder, clock());
        QVERIFY(recorder.append(1, 250, 120));
        recorder.startNewSeries();
        QVERIFY(recorder.append(1, 260, 130));
        QVERIFY(otherWindow.append(1, 270, 140));

        QCOMPARE(entries(folder), (QStringList{QStringLiteral("2026-12-15_14-03-07-2.csv"),
                                               QStringLiteral("2026-12-15_14-03-07-3.csv"),
                                               QStringLiteral("2026-12-15_14-03-07-4.csv"),
                                               QStringLiteral("2026-12-15_14-03-07-5.csv"),
                                               QStringLiteral("2026-12-15_14-03-07.csv")}));
        QCOMPARE(contents(taken), QByteArray("someone else's\n"));
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-03-07-3.csv")),
                 header + "1,250,120\n");
        QCOMPARE(contents(folder + QStringLiteral("/2026-12-15_14-03-07-4.csv")),
                 header + "1,260,130\n");
        QCOMPARE(otherWindow.filePath(), folder + QStringLiteral("/2026-12-15_14-03-07-5.csv"));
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

    // A write that stops part-way (a full disk) leaves what it wrote; the retry goes on from the
    // very next byte, so the file never holds a broken line, a row twice, or a rewritten byte.
    // The retry comes with the next row or, failing that, when the series ends.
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
        const QByteArray all = before + "2,250,100\n" + (nextRow ? "3,99.999,0.001\n" : "");

        bool appended = true;
        {
            const FileSizeLimit limit(static_cast<rlim_t>(before.size() + 4));
            appended = recorder.append(2, 250, 100);
        }
        QVERIFY(!appended);
        QVERIFY2(recorder.lastError().startsWith(
                     QStringLiteral("cannot write %1: ").arg(QDir::toNativeSeparators(path))),
                 qPrintable(recorder.lastError()));
        QCOMPARE(contents(path), all.left(before.size() + 4));

        if (nextRow) {
            QVERIFY(recorder.append(3, 99.999, 0.001));
            QCOMPARE(recorder.filePath(), path);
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
