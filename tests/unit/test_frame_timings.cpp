// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/FrameTimings.h"

#include <QByteArrayList>
#include <QTest>

using namespace std::chrono_literals;
using std::chrono::microseconds;

// QTest keeps column values through QMetaType, so a type outside Qt has to be made known before it
// serves as a column. The macro specialises a Qt template and therefore stands outside the unnamed
// namespace.
Q_DECLARE_METATYPE(std::chrono::nanoseconds)

namespace {

// The X server's milliseconds wrap here, in µs.
constexpr std::int64_t wrapUs = (std::int64_t(1) << 32) * 1000;

} // namespace

// Each test function is paired with a _data function that fills its table, and QTest runs it once
// per row. The first two pairs feed plain conversions with one input each; the last one drives a
// FrameTimingsLedger through a small script, because its answers depend on the order of the calls.
class TestFrameTimings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverTimeOnTheSteadyClock_data() {
        QTest::addColumn<std::int64_t>("serverUs");
        QTest::addColumn<std::chrono::nanoseconds>("now");
        QTest::addColumn<std::chrono::nanoseconds>("expected");
        // Now is 13'333 µs after the server time and no wrap has passed, so nothing is added. The
        // odd 123 ns of now must not leak into the result.
        QTest::newRow("before the first wrap, a frame ago")
            << std::int64_t(10'016'667) << std::chrono::nanoseconds(10'030'000'123ns)
            << std::chrono::nanoseconds(10'016'667us);
        // The result may lie after now, here by 500 µs; it is not clamped to now.
        QTest::newRow("just after now")
            << std::int64_t(10'030'500) << std::chrono::nanoseconds(10'030'000us)
            << std::chrono::nanoseconds(10'030'500us);
        // Three whole wraps are added and the 42 µs survive, giving a time 9'958 µs before now.
        QTest::newRow("after a wrap: the µs kept")
            << std::int64_t(5'250'042)
            << std::chrono::nanoseconds(microseconds(3 * wrapUs + 5'260'000))
            << std::chrono::nanoseconds(microseconds(3 * wrapUs + 5'250'042));
        // Taking now's own wrap would give 2 * wrapUs - 4'000, almost a full wrap ahead. The
        // nearest candidate is one wrap lower, 16'000 µs before now.
        QTest::newRow("before the wrap, read after it")
            << std::int64_t(wrapUs - 4'000)
            << std::chrono::nanoseconds(microseconds(wrapUs + 12'000))
            << std::chrono::nanoseconds(microseconds(wrapUs - 4'000));
        // The mirror case: now is still in the second period, but the nearest candidate is in the
        // third, 4'000 µs after now rather than nearly a wrap before it.
        QTest::newRow("after the wrap, read before it")
            << std::int64_t(3'000) << std::chrono::nanoseconds(microseconds(2 * wrapUs - 1'000))
            << std::chrono::nanoseconds(microseconds(2 * wrapUs + 3'000));
    }
    void serverTimeOnTheSteadyClock() {
        QFETCH(std::int64_t, serverUs);
        QFETCH(std::chrono::nanoseconds, now);
        QFETCH(std::chrono::nanoseconds, expected);
        QCOMPARE(serverTimeOnSteadyClock(serverUs, now).count(), expected.count());
    }

    void serverClockIsTheSteadyOne_data() {
        QTest::addColumn<std::uint32_t>("serverMs");
        QTest::addColumn<std::chrono::nanoseconds>("now");
        QTest::addColumn<bool>("steady");
        // Takes 64 bits so that a row can put now past the 32-bit range of the server's
        // milliseconds.
        const auto at = [](std::int64_t ms) {
            return std::chrono::nanoseconds(std::chrono::milliseconds(ms));
        };
        QTest::newRow("the same") << std::uint32_t(123'456) << at(123'456) << true;
        // 999 ms apart still counts as the same clock; the next row, at exactly 1'000 ms, does
        // not. Together they pin the limit.
        QTest::newRow("a slow round trip") << std::uint32_t(123'456) << at(124'455) << true;
        QTest::newRow("a second apart") << std::uint32_t(123'456) << at(124'456) << false;
        // The server may also be ahead, here by 544 ms, so the difference has to be taken with its
        // sign in mind; as an unsigned number it would be huge.
        QTest::newRow("ahead") << std::uint32_t(124'000) << at(123'456) << true;
        QTest::newRow("since the server started") << std::uint32_t(5'000) << at(3'600'000) << false;
        // The low 32 bits of now are 0x10, so the distance across the wrap is 0x110, or 272 ms.
        // Comparing without the wrap would put the two almost 2^32 ms apart.
        QTest::newRow("across the wrap")
            << std::uint32_t(0xffff'ff00) << at((std::int64_t(1) << 32) + 0x10) << true;
    }
    void serverClockIsTheSteadyOne() {
        QFETCH(std::uint32_t, serverMs);
        QFETCH(std::chrono::nanoseconds, now);
        QFETCH(bool, steady);
        QCOMPARE(serverClockIsSteady(serverMs, now), steady);
    }

    // Steps, one each: "ask REQUEST" (a frame asked for: its counter's values are checked to be
    // the next odd and even ones), "jump VALUE" (the window manager's sync request), "drawn
    // SERIAL US", "timings SERIAL OFFSET"; the reports as "REQUEST@US", the compositor's times as
    // "unknown", "given" or "not given".
    void framesMatchedToTheirRequests_data() {
        QTest::addColumn<QByteArray>("steps");
        QTest::addColumn<QByteArray>("reports");
        QTest::addColumn<QByteArray>("times");
        struct Case {
            const char *row, *steps, *reports, *times;
        };
        // A serial is the even value that ended the frame's counter pair: the first ask yields 1
        // and 2, the second 3 and 4, and after "jump 242" the next yields 243 and 244. A report's
        // time is the drawn time plus the offset, so 10000000 and 16667 give 10016667.
        const Case cases[] = {
            {"drawn, then shown", "ask 7; drawn 2 10000000; timings 2 16667", "7@10016667",
             "given"},
            {"the frame at mapping, which nobody asked for",
             "timings 0 900; ask 1; drawn 2 20000000; timings 2 4100", "1@20004100", "given"},
            {"shown before it was drawn: an offset below zero",
             "ask 3; drawn 2 10000000; timings 2 -250", "3@9999750", "given"},
            {"a compositor that does not know when it showed a frame",
             "timings 0 0; ask 1; drawn 2 10000000; timings 2 0", "", "not given"},
            {"a frame not timed, the next one is",
             "timings 0 0; ask 1; drawn 2 10000000; timings 2 0; ask 2; drawn 4 10016667; "
             "timings 4 16667",
             "2@10033334", "given"},
            {"once timed, a frame hidden from view is not timed, and the compositor still tells",
             "ask 1; drawn 2 10000000; timings 2 16667; ask 2; drawn 4 10100000; timings 4 0",
             "1@10016667", "given"},
            {"timings without the drawing", "ask 1; timings 2 16667", "", "given"},
            {"two frames drawn in one: each request its own report",
             "ask 1; ask 2; drawn 2 10000000; drawn 4 10000000; timings 2 8000; timings 4 8000",
             "1@10008000 2@10008000", "given"},
            {"a frame never answered: the later one still is",
             "ask 1; ask 2; drawn 2 29000000; drawn 4 30000000; timings 4 16000; timings 2 16000",
             "2@30016000", "given"},
            {"a frame of someone else's serial", "ask 1; drawn 8 10000000; timings 8 16000", "",
             "given"},
            {"after a resize the counter goes on from the window manager's value",
             "ask 1; jump 242; ask 2; drawn 244 10000000; timings 244 1000", "2@10001000", "given"},
            {"nothing told yet", "ask 1", "", "unknown"},
        };
        for (const Case &c : cases)
            QTest::newRow(c.row) << QByteArray(c.steps) << QByteArray(c.reports)
                                 << QByteArray(c.times);
    }
    void framesMatchedToTheirRequests() {
        QFETCH(QByteArray, steps);
        QFETCH(QByteArray, reports);
        QFETCH(QByteArray, times);
        FrameTimingsLedger ledger;
        // The test's own copy of the counter, moved by "ask" and "jump" alike, against which the
        // ledger's values are checked.
        std::uint64_t last = 0;
        QByteArrayList told;
        // Later than the latest report in the table, 30'016'000 µs, and before the first wrap, so
        // expected times are plain sums.
        const auto now = std::chrono::nanoseconds(30'100'000us);
        for (QByteArray step : steps.split(';')) {
            step = step.trimmed();
            const QByteArrayList words = step.split(' ');
            // Word 0 is the step's name, so arguments count from 1. The parse is signed because an
            // offset can be negative.
            const auto number = [&words](int i) { return words.at(i).toLongLong(); };
            if (words[0] == "ask") {
                const auto [start, end] = ledger.nextFrame(std::uint32_t(number(1)));
                QCOMPARE(start, last + 1);
                QCOMPARE(end, last + 2);
                last = end;
            } else if (words[0] == "jump") {
                ledger.jumpTo(std::uint64_t(number(1)));
                last = std::uint64_t(number(1));
            } else if (words[0] == "drawn") {
                ledger.drawn(std::uint64_t(number(1)), number(2));
            } else if (words[0] == "timings") {
                // An empty result means there is nothing to report for this serial, and the step
                // then adds nothing to the list.
                if (const auto report =
                        ledger.timings(std::uint64_t(number(1)), std::int32_t(number(2)), now)) {
                    QVERIFY(report->shown);
                    const auto us = std::chrono::duration_cast<microseconds>(report->at).count();
                    told << QByteArray::number(report->request) + '@' +
                                QByteArray::number(qint64(us));
                }
            } else {
                // A misspelt step fails the row instead of being passed over, which could let a
                // wrong script succeed.
                QFAIL(("no such step: " + step).constData());
            }
        }
        // The joined text checks the order and number of the reports as well as their values.
        QCOMPARE(told.join(' '), reports);
        const char *const names[] = {"unknown", "given", "not given"};
        // The enum's value is the index, so this array has to follow the order of its enumerators.
        QCOMPARE(QByteArray(names[int(ledger.times())]), times);
    }
};

// Runs with a QCoreApplication and no GUI, so no display is needed. The .moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestFrameTimings)
#include "test_frame_timings.moc"
