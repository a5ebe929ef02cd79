// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/ClipboardText.h"

#include <QList>
#include <QStringList>
#include <QTest>

using Rows = QList<QStringList>;

namespace {

// A results table of numberOfMeasurements data rows under the header row, the first `recorded`
// of them filled as the trial engine fills them, the rest empty.
Rows series(int numberOfMeasurements, int recorded) {
    // The header is row 0, so measurement r is in row r.
    Rows rows{{QStringLiteral("Number"), QStringLiteral("Stimulus"), QStringLiteral("2nd button")}};
    for (int r = 1; r <= numberOfMeasurements; ++r) {
        // Each cell differs by row and column, so a mix-up shows: row 7 holds 7, 307.5 and 27.
        if (r <= recorded)
            rows.append({QString::number(r), QStringLiteral("%1.5").arg(300 + r),
                         QStringLiteral("2%1").arg(r)});
        else
            rows.append({QString(), QString(), QString()});
    }
    return rows;
}

} // namespace

// Compares the copied text as a whole, including the space and the CR LF that end each line.
class TestClipboardText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data() {
        QTest::addColumn<Rows>("table");
        QTest::addColumn<int>("stepDataPoint");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing recorded") << series(30, 0) << 1 << QString();
        // Counters of 0 and below must give an empty text too, not a header line or a row before
        // the table.
        QTest::newRow("row counter 0") << series(30, 0) << 0 << QString();
        QTest::newRow("negative row counter") << series(30, 0) << -5 << QString();
        // The counter is the next row to fill: 8 means that rows 1 to 7 are copied. The header and
        // the 23 empty rows stay out.
        QTest::newRow("7 of 30, mid-series") << series(30, 7) << 8
                                             << QStringLiteral("1\t301.5\t21 \r\n"
                                                               "2\t302.5\t22 \r\n"
                                                               "3\t303.5\t23 \r\n"
                                                               "4\t304.5\t24 \r\n"
                                                               "5\t305.5\t25 \r\n"
                                                               "6\t306.5\t26 \r\n"
                                                               "7\t307.5\t27 \r\n");
        // After the last trial the counter is one past the table: 4, where the last row is 3.
        // Reading row 4 would be out of range.
        QTest::newRow("completed series of 3") << series(3, 3) << 4
                                               << QStringLiteral("1\t301.5\t21 \r\n"
                                                                 "2\t302.5\t22 \r\n"
                                                                 "3\t303.5\t23 \r\n");
        // The texts the trial engine wrote under a comma locale go out unchanged.
        Rows comma = series(2, 0);
        // Filled by hand, since series() writes a point. A conversion to numbers and back would
        // change these texts.
        comma[1] = {QStringLiteral("1"), QStringLiteral("312,456"), QStringLiteral("198,7")};
        comma[2] = {QStringLiteral("2"), QStringLiteral("250"), QStringLiteral("0,001")};
        QTest::newRow("comma decimal separator kept")
            << comma << 3 << QStringLiteral("1\t312,456\t198,7 \r\n2\t250\t0,001 \r\n");
    }
    void text() {
        QFETCH(Rows, table);
        QFETCH(int, stepDataPoint);
        // The function under test asks for column, then row, while the table is stored by rows, so
        // the order is turned round here.
        const auto cell = [&table](int column, int row) { return table.at(row).at(column); };
        QTEST(clipboardText(stepDataPoint, cell), "text");
    }
};

QTEST_APPLESS_MAIN(TestClipboardText)
#include "test_clipboard_text.moc"
