// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FirstFrameCheck.h"

#include <QTest>

// Steps, one word each: "b<reading>" a drawing begins, "a<request>" its frame is asked for,
// "r<reading>=<frame>" the counter's reading answered, "f<request>=<frame>" a frame reported,
// whose verdict is appended to the list compared.
QList<bool> play(const QString &steps) {
    // A new check for each row, so no drawing or request carries over to the next.
    FirstFrameCheck check;
    QList<bool> verdicts;
    for (const QString &step : steps.split(u' ')) {
        const QStringList figures = step.mid(1).split(u'=');
        const auto serial = figures.at(0).toUInt();
        // "r100=10" gives serial 100 and frame 10. A step without "=" gives 0 here, which "b" and
        // "a" don't use.
        const auto frame = figures.value(1).toULongLong();
        switch (step.at(0).toLatin1()) {
        case 'b':
            check.drawingBegan(serial);
            break;
        case 'a':
            check.askedForFrame(serial);
            break;
        case 'r':
            check.readingAnswered(serial, frame);
            break;
        // "f", and any other letter too, so a mistyped step shows up as an extra verdict.
        default:
            verdicts << check.isFirstFrame(serial, frame);
        }
    }
    return verdicts;
}

class TestFirstFrameCheck : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theReportedFrameIsTheDrawingsFirst_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<bool>>("first");
        // The first frame is the one right after the drawing's reading: 10 + 1 = 11. Below, 12 is
        // one too late.
        QTest::newRow("the frame after the reading") << "b100 r100=10 a1 f1=11" << QList{true};
        // The reading carries its drawing's serial, 100, so it still counts when answered after
        // the request.
        QTest::newRow("the reading answered after the request")
            << "b100 a1 r100=10 f1=11" << QList{true};
        QTest::newRow("the counter moved between the drawing and the request")
            << "b100 r100=10 a1 f1=12" << QList{false};
        QTest::newRow("no reading answered") << "b100 a1 f1=11" << QList{false};
        QTest::newRow("no drawing told before the request") << "a1 f1=11" << QList{false};
        // Request 1 goes with drawing 101, the latest: 20 + 1 = 21.
        QTest::newRow("a drawing not asked for: the next one's reading counts")
            << "b100 r100=10 b101 r101=20 a1 f1=21" << QList{true};
        // Frame 11 is still held against reading 10 although 20 has arrived since; request 2 would
        // need 21, not 22.
        QTest::newRow("two trials, each against its own reading")
            << "b100 r100=10 a1 b101 r101=20 a2 f1=11 f2=22" << QList{true, false};
        // The first report uses the request up.
        QTest::newRow("a request reported twice: only the first time")
            << "b100 r100=10 a1 f1=11 f1=11" << QList{true, false};
    }
    void theReportedFrameIsTheDrawingsFirst() {
        QFETCH(QString, steps);
        QTEST(play(steps), "first");
    }
};

QTEST_APPLESS_MAIN(TestFirstFrameCheck)
#include "test_first_frame_check.moc"
