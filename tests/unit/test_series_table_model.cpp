// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ClipboardText.h"
#include "results/Series.h"
#include "results/SeriesTableModel.h"

#include <QAbstractItemModelTester>
#include <QList>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// One change of the series or of what is on disk, in the order the program makes them.
struct Step {
    // Add uses the stimulus time and both texts, OnDisk uses rows, and the other kinds use none of
    // the fields, which then keep their defaults.
    enum Kind { Add, Clear, Complete, OnDisk, BuildModel } kind;
    double stimulusMs = 0.0;
    QString stimulusText = {};
    QString secondButtonText = {};
    int rows = 0;
};
// The number and its texts are passed separately, so a case can pair 312.456 with "312,456" and
// show that the text is not formatted anew from the number.
Step add(double stimulusMs, const char *stimulusText, const char *secondButtonText) {
    return {Step::Add, stimulusMs, QString::fromLatin1(stimulusText),
            QString::fromLatin1(secondButtonText)};
}
Step onDisk(int rows) {
    // The argument is a count from the top, not a row index: onDisk(1) covers the first row and
    // leaves the second one unsaved.
    return {.kind = Step::OnDisk, .rows = rows};
}
const Step cleared{Step::Clear};
const Step completed{Step::Complete};
// Steps before it reach the series only: rows recorded before the Data page was built.
const Step modelBuilt{Step::BuildModel};

using Steps = QList<Step>;
using Rows = QList<QStringList>;

// One text per column. A null QString compares equal to an empty one, so this matches whatever
// toString() gives for a cell without a value.
const QStringList empty{QString(), QString(), QString()};
// A row's three texts, as "1|250|100".
QStringList row(const char *texts) {
    // Splitting keeps empty parts, so a blank text between two bars would still take up its
    // column.
    return QString::fromLatin1(texts).split(QLatin1Char('|'));
}
QString text(const char *latin1) {
    return QString::fromLatin1(latin1);
}

// Each row as the view is told it: '.' empty, '-' on disk, '#' not on disk yet, 'a' and 'A' the
// same for an anticipation.
QString marksOf(const SeriesTableModel &model) {
    QString marks;
    for (int row = 0; row < model.rowCount(); ++row) {
        // The roles are read at column 1 and straight from the model, not through the proxy.
        const QModelIndex index = model.index(row, 1);
        const QVariant onDisk = index.data(SeriesTableModel::OnDiskRole);
        const bool anticipation = index.data(SeriesTableModel::AnticipationRole).toBool();
        // Validity has to be tested first: toBool() on an invalid value is false, so an empty row
        // would otherwise come out as '#'.
        marks += !onDisk.isValid() ? u'.'
                 : anticipation    ? (onDisk.toBool() ? u'a' : u'A')
                                   : (onDisk.toBool() ? u'-' : u'#');
    }
    return marks;
}

} // namespace

// The slots ending in _data fill a table, and Qt Test runs the slot of the same name once for each
// of its rows. Each run makes its own Series and model, so no case depends on an earlier one.
class TestSeriesTableModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void header() {
        // The series stays empty, so the captions must be there without any measurement.
        Series series;
        const SeriesTableModel model(series, 2);
        QStringList captions;
        for (int column = 0; column < model.columnCount(); ++column)
            captions << model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(captions, (QStringList{QStringLiteral("Number"), QStringLiteral("Stimulus"),
                                        QStringLiteral("2nd button")}));
    }

    void rows_data() {
        QTest::addColumn<int>("rowsShown");
        // The types named here must be the ones QFETCH asks for in rows(), or the fetch fails at
        // run time.
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<Rows>("rows");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<QString>("clipboard");

        QTest::newRow("empty") << 3 << Steps{} << Rows{empty, empty, empty} << text("...")
                               << QString();
        QTest::newRow("made for none") << 0 << Steps{} << Rows{} << text("") << QString();
        // Three rows are made and two are filled. With one on disk the marks are '-', '#' and '.',
        // and the empty third row adds no line to the clipboard.
        QTest::newRow("rows, the first on disk")
            << 3 << Steps{add(250, "250", "100"), add(312.5, "312.5", "98"), onDisk(1)}
            << Rows{row("1|250|100"), row("2|312.5|98"), empty} << text("-#.")
            << text("1\t250\t100 \r\n2\t312.5\t98 \r\n");
        // The limit itself is not an anticipation: 99.999 gives 'a', while exactly 100 gives '-'.
        QTest::newRow("anticipation")
            << 2 << Steps{add(99.999, "99.999", "100"), add(100, "100", "100"), onDisk(2)}
            << Rows{row("1|99.999|100"), row("2|100|100")} << text("a-")
            << text("1\t99.999\t100 \r\n2\t100\t100 \r\n");
        // The model starts with one row, so the second measurement has to add a row and announce
        // it.
        QTest::newRow("grows past its rows")
            << 1 << Steps{add(250, "250", "100"), add(260, "260", "110")}
            << Rows{row("1|250|100"), row("2|260|110")} << text("##")
            << text("1\t250\t100 \r\n2\t260\t110 \r\n");
        // A count of 5 for a single measurement marks that row and creates no further ones.
        QTest::newRow("on disk told past the series")
            << 1 << Steps{add(250, "250", "100"), onDisk(5)} << Rows{row("1|250|100")} << text("-")
            << text("1\t250\t100 \r\n");
        // The model grew from one row to two and keeps both after the clear, but neither still has
        // texts or an on-disk mark.
        QTest::newRow("cleared: empty, grown rows kept")
            << 1 << Steps{add(250, "250", "100"), add(260, "260", "110"), onDisk(2), cleared}
            << Rows{empty, empty} << text("..") << QString();
        // The count of 1 from before the clear must not carry over, or the new first row would
        // show '-' though it has not been saved.
        QTest::newRow("cleared, then a new first row not on disk")
            << 2 << Steps{add(250, "250", "100"), onDisk(1), cleared, add(270, "270", "120")}
            << Rows{row("1|270|120"), empty} << text("#.") << text("1\t270\t120 \r\n");
        // Rows may still be reported as saved after the series is complete, and their marks must
        // follow.
        QTest::newRow("completed")
            << 2 << Steps{add(250, "250", "100"), add(260, "260", "110"), completed, onDisk(2)}
            << Rows{row("1|250|100"), row("2|260|110")} << text("--")
            << text("1\t250\t100 \r\n2\t260\t110 \r\n");
        // The texts the engine wrote under a comma locale are shown and copied unchanged.
        QTest::newRow("comma decimal separator")
            << 2 << Steps{add(312.456, "312,456", "198,77"), add(250, "250", "0,001")}
            << Rows{row("1|312,456|198,77"), row("2|250|0,001")} << text("##")
            << text("1\t312,456\t198,77 \r\n2\t250\t0,001 \r\n");
        // Two measurements meet a model made for one row, so it must already have two rows when it
        // is built. The onDisk step comes after modelBuilt because it needs a model to call.
        QTest::newRow("rows recorded before the model")
            << 1 << Steps{add(250, "250", "100"), add(260, "260", "110"), modelBuilt, onDisk(1)}
            << Rows{row("1|250|100"), row("2|260|110")} << text("-#")
            << text("1\t250\t100 \r\n2\t260\t110 \r\n");
    }
    void rows() {
        QFETCH(int, rowsShown);
        QFETCH(Steps, steps);
        // Locals are destroyed in reverse order: the proxy and the tester go before the model they
        // watch, and the series outlives the model that was built on it.
        Series series;
        std::unique_ptr<SeriesTableModel> model;
        std::unique_ptr<QAbstractItemModelTester> tester;
        // A proxy keeps its own map of the rows, as a view does: a row not announced is missing.
        QSortFilterProxyModel view;
        const auto build = [&] {
            model = std::make_unique<SeriesTableModel>(series, rowsShown);
            // The proxy is attached before the remaining steps run, so later rows reach it through
            // the model's signals.
            view.setSourceModel(model.get());
            // Every change told as Qt's views expect it.
            tester = std::make_unique<QAbstractItemModelTester>(
                model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        };
        // Without a BuildModel step the model exists before the first step and has to follow each
        // change. With one, building waits until that step is reached.
        if (std::none_of(steps.cbegin(), steps.cend(),
                         [](const Step &step) { return step.kind == Step::BuildModel; }))
            build();
        for (const Step &step : steps) {
            switch (step.kind) {
            case Step::Add:
                // The number comes from the current count, so it starts again at 1 after a clear,
                // as the "1|270|120" row expects.
                series.add({.number = int(series.measurements().size()) + 1,
                            .stimulusMs = step.stimulusMs,
                            .stimulusText = step.stimulusText,
                            .secondButtonText = step.secondButtonText});
                break;
            case Step::Clear:
                series.clear(QDateTime::currentDateTime());
                break;
            case Step::Complete:
                series.complete();
                break;
            case Step::OnDisk:
                // The model pointer is used unchecked, so a case with a BuildModel step must place
                // it before any OnDisk step.
                model->setRowsOnDisk(step.rows);
                break;
            case Step::BuildModel:
                build();
                break;
            }
        }
        // Texts are read through the proxy, so a row added without the proper signals would be
        // missing here even if the model itself returned it.
        Rows shown;
        for (int row = 0; row < view.rowCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < view.columnCount(); ++column)
                texts << view.index(row, column).data().toString();
            shown << texts;
        }
        QTEST(shown, "rows");
        QTEST(marksOf(*model), "marks");
        // The count is one above the number of measurements and the lambda takes one off the row:
        // with two measurements the count is 3, and rows 1 and 2 read model rows 0 and 1. Empty
        // rows at the end are not counted. The lambda gets column before row, while text() takes
        // row first.
        QTEST(clipboardText(int(model->measurements().size()) + 1,
                            [&](int column, int row) { return model->text(row - 1, column); }),
              "clipboard");
    }

    // The tooltip says why a row is set apart and that it is not on disk yet, each on a line.
    void toolTips_data() {
        QTest::addColumn<double>("stimulusMs");
        QTest::addColumn<int>("rowsOnDisk");
        QTest::addColumn<QStringList>("lines");
        const QString anticipation =
            QStringLiteral("Stimulus time below 100 ms: too fast to be a reaction to the "
                           "stimulus (anticipation). It is kept and exported as measured.");
        const QString notOnDisk =
            QStringLiteral("Not on disk yet: the table holds the only copy of this row.");
        // An empty list joins to an empty string, which is also what toString() gives when the
        // model has no tooltip.
        QTest::newRow("on disk") << 250.0 << 1 << QStringList{};
        QTest::newRow("not on disk") << 250.0 << 0 << QStringList{notOnDisk};
        QTest::newRow("anticipation on disk") << 99.0 << 1 << QStringList{anticipation};
        // The order counts, since the lines are joined and compared as one string: the
        // anticipation comes before the disk notice.
        QTest::newRow("anticipation not on disk")
            << 99.0 << 0 << QStringList{anticipation, notOnDisk};
    }
    void toolTips() {
        QFETCH(double, stimulusMs);
        QFETCH(int, rowsOnDisk);
        QFETCH(QStringList, lines);
        Series series;
        // Two rows are made for one measurement, which leaves row 1 empty for the last check.
        SeriesTableModel model(series, 2);
        series.add({.number = 1, .stimulusMs = stimulusMs, .stimulusText = QStringLiteral("x")});
        model.setRowsOnDisk(rowsOnDisk);
        // The tooltip belongs to the row, so each column must give the same one.
        for (int column = 0; column < model.columnCount(); ++column)
            QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(),
                     lines.join(QLatin1Char('\n')));
        QVERIFY(!model.index(1, 0).data(Qt::ToolTipRole).isValid()); // an empty row says nothing
    }
};

// This main creates no application object, so a test added here cannot rely on one. The moc file
// included below supplies the meta-object through which Qt Test finds the slots.
QTEST_APPLESS_MAIN(TestSeriesTableModel)
#include "test_series_table_model.moc"
