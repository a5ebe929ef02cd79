#include "results/ReactionTimePlot.h"
#include "results/ResultsPanel.h"
#include "tests/support/FileSystemFaults.h"
#include "tests/support/TestWindow.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace std::chrono_literals;

namespace {

// A data folder of the test's own; the results go under Tarnwell/Quillon/results in it.
struct DataRoot {
    DataRoot() { qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path())); }
    QDir results() const { return QDir(dir.filePath(QStringLiteral("Tarnwell/Quillon/results"))); }
    QStringList files() const {
        return results().entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    }
    QByteArray onlyFile() const {
        const QStringList names = files();
        if (names.size() != 1)
            return "<" + QByteArray::number(names.size()) + " files>";
        QFile file(results().filePath(names.first()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    QTemporaryDir dir;
};

const QByteArray header = "number,stimulus_ms,second_button_ms\n";

} // namespace

class TestResultsPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void eachMeasurementIsOnDiskWhenRecorded() {
        DataRoot root;
        TestWindow w;
        QVERIFY(root.files().isEmpty()); // no file before the first row
        w.trial(312456us, 198770us);
        QCOMPARE(root.onlyFile(), header + "1,312.456,198.77\n");
        w.trial(250ms, 100ms);
        QCOMPARE(root.onlyFile(), header + "1,312.456,198.77\n2,250,100\n");
        QVERIFY(w.form.resultsPanel()->fileLine()->text().contains(root.files().first()));
    }

    void commaLocaleKeepsPointsInTheFile() {
        DataRoot root;
        FakeClock clock;
        TMainForm form(clock, QStringLiteral(","));
        form.state().delay_for_stimulus_showup_start = 300;
        form.state().delay_for_stimulus_showup_end = 300;
        QWidget *panel = form.controls().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        clock.advance(301ms);
        form.Timer1Timer();
        clock.advance(312456us);
        QTest::mouseRelease(panel, Qt::LeftButton);
        clock.advance(198770us);
        QTest::mousePress(panel, Qt::RightButton);

        QCOMPARE(form.resultsTable().cell(1, 1), QStringLiteral("312,456"));
        form.controls().CopyDataToClipboardButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1\t312,456\t198,77 \r\n"));
        QCOMPARE(root.onlyFile(), header + "1,312.456,198.77\n");
    }

    void newMeasurementStartsANewFileAtItsFirstRow() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        w.ui().ClearDataTableButton->click();
        QCOMPARE(root.files().size(), 1); // nothing recorded yet in the new series
        w.trial(210ms, 110ms);
        QSet<QByteArray> contents;
        for (const QString &name : root.files()) {
            QFile file(root.results().filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            contents.insert(file.readAll());
        }
        QCOMPARE(contents, (QSet<QByteArray>{header + "1,200,100\n", header + "1,210,110\n"}));
    }

    void savingSwitchedOffWritesNothing() {
        DataRoot root;
        TestWindow w;
        w.ui().AutoSaveResultsCheckBox->setChecked(false);
        w.trial(200ms, 100ms);
        QVERIFY(root.files().isEmpty());
        QCOMPARE(w.row(1).first(), QStringLiteral("1"));
    }

    void unwritableResultsFolderIsToldAndTheSeriesGoesOn() {
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", QFile::encodeName(regularFileIn(dir)));
        TestWindow w;
        w.form.state().number_of_measurements = 2;
        w.trial(200ms, 100ms);
        w.trial(220ms, 120ms);
        QVERIFY(!w.ui().Timer1->isActive()); // the series completed
        QVERIFY(w.form.resultsPanel()->fileLine()->text().startsWith(QStringLiteral("Saving failed: ")));
        w.ui().CopyDataToClipboardButton->click();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("1\t200\t100 \r\n2\t220\t120 \r\n"));
    }

    void anticipationsAreMarkedAndKept_data() {
        QTest::addColumn<int>("stimulusUs");
        QTest::addColumn<bool>("marked");
        QTest::newRow("99.999 ms") << 99999 << true;
        QTest::newRow("100 ms") << 100000 << false;
    }
    void anticipationsAreMarkedAndKept() {
        QFETCH(int, stimulusUs);
        QFETCH(bool, marked);
        DataRoot root;
        TestWindow w;
        w.trial(std::chrono::microseconds(stimulusUs), 100ms);
        const QTableWidgetItem *item = w.ui().DataStringGrid->item(0, 1);
        QCOMPARE(!item->toolTip().isEmpty(), marked);
        QCOMPARE(item->text(), marked ? QStringLiteral("99.999") : QStringLiteral("100"));
        QVERIFY(w.form.resultsPanel()->summary()->text().contains(
            QStringLiteral("Anticipations (stimulus below 100 ms): %1").arg(marked ? 1 : 0)));

        // A new series leaves no mark behind.
        w.ui().ClearDataTableButton->click();
        w.trial(300ms, 100ms);
        QVERIFY(w.ui().DataStringGrid->item(0, 1)->toolTip().isEmpty());
    }

    void summaryAndPlotFollowTheSeries() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        w.trial(300ms, 200ms);
        QVERIFY(w.form.resultsPanel()->summary()->text().contains(QStringLiteral("mean 250")));
        QCOMPARE(w.form.resultsPanel()->plot()->measurements().size(), 2);
        w.ui().ClearDataTableButton->click();
        QCOMPARE(w.form.resultsPanel()->plot()->measurements().size(), 0);
        QVERIFY(!w.form.resultsPanel()->summary()->text().contains(QStringLiteral("mean 250")));
    }

    void saveDataWritesTheSeries() {
        DataRoot root;
        TestWindow w;
        w.trial(200ms, 100ms);
        const QString path = root.dir.filePath(QStringLiteral("copy.csv"));
        QCOMPARE(w.form.resultsPanel()->saveDataTo(path), QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), header + "1,200,100\n");
        QVERIFY(!w.form.resultsPanel()->saveDataTo(root.dir.path()).isEmpty()); // a folder
    }
};

QTEST_MAIN(TestResultsPanel)
#include "test_results_panel.moc"
