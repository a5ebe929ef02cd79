// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "tests/support/TestWindow.h"

#include <QFile>
#include <QSignalSpy>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif

using namespace std::chrono_literals;

namespace {

// Why this process may not raise its own thread, or nothing when it may: root or CAP_SYS_NICE,
// or a real-time or nice limit that allows what the window asks for.
QString whyNotPermitted() {
#if defined(__linux__)
    constexpr int capSysNice = 23;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("CapEff:") &&
                (line.mid(7).trimmed().toULongLong(nullptr, 16) >> capSysNice) & 1)
                return {};
    }
    rlimit realtime{};
    rlimit nice{};
    if (getrlimit(RLIMIT_RTPRIO, &realtime) == 0 && realtime.rlim_cur >= 5)
        return {};
    if (getrlimit(RLIMIT_NICE, &nice) == 0 && nice.rlim_cur >= 30)
        return {};
    return QStringLiteral("this process may not raise its thread (it needs root, CAP_SYS_NICE, "
                          "RLIMIT_RTPRIO or RLIMIT_NICE; RealtimeKit is not tried here)");
#elif defined(Q_OS_WIN)
    return {}; // every account may raise its process to the high class
#else
    return QStringLiteral("raising a thread is implemented for Linux and Windows only");
#endif
}

// The window's thread is real-time now (SCHED_FIFO), as the kernel has it.
bool threadIsRealtime() {
#if defined(__linux__)
    return (sched_getscheduler(0) & ~SCHED_RESET_ON_FORK) == SCHED_FIFO;
#else
    return false;
#endif
}

const QString normal = QStringLiteral("normal");

} // namespace

class TestSchedulingLevel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Raised once the window is painted with a series armed on the Experiment page; back to
    // normal on another page, raised again on return, normal once the window closes. Each change
    // is signalled with the new level.
    void raisedWhileTheExperimentPageIsInFront() {
        TestWindow w;
        QSignalSpy changes(&w.form, &TMainForm::schedulingLevelChanged);
        QCOMPARE(w.form.schedulingLevel(), normal); // not during start-up
        if (const QString why = whyNotPermitted(); !why.isEmpty())
            QSKIP(qPrintable(why));

        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QTRY_COMPARE(changes.count(), 1);
        const QString raised = w.form.schedulingLevel();
        QVERIFY2(raised != normal, qPrintable(raised));
        QCOMPARE(changes.takeFirst().at(0).toString(), raised);
        QCOMPARE(threadIsRealtime(), raised.contains(QStringLiteral("FIFO")));

        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemData);
        QCOMPARE(w.form.schedulingLevel(), normal);
        QCOMPARE(changes.takeFirst().at(0).toString(), normal);
        QVERIFY(!threadIsRealtime());

        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        QCOMPARE(w.form.schedulingLevel(), raised);
        QCOMPARE(changes.takeFirst().at(0).toString(), raised);

        w.form.close();
        QCOMPARE(w.form.schedulingLevel(), normal);
        QCOMPARE(changes.takeFirst().at(0).toString(), normal);
        QVERIFY(!threadIsRealtime());
        QVERIFY(changes.isEmpty());
    }

    // The series' last trial disarms it: the thread goes back to normal, and is raised again for
    // the next series.
    void normalOnceTheSeriesIsComplete() {
        TestWindow w;
        if (const QString why = whyNotPermitted(); !why.isEmpty())
            QSKIP(qPrintable(why));
        w.form.settings().setNumberOfMeasurements(1);
        w.form.settings().setAutoViewDataTable(false); // the Experiment page stays in front
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        QTRY_VERIFY(w.form.schedulingLevel() != normal);
        const QString raised = w.form.schedulingLevel();

        w.trial(250ms, 300ms);
        QCOMPARE(w.ui().PageControl1->currentWidget(), w.ui().TabItemExperiment);
        QCOMPARE(w.form.schedulingLevel(), normal);
        QVERIFY(!threadIsRealtime());

        w.form.ClearDataTableButtonClick();
        QCOMPARE(w.form.schedulingLevel(), raised);
    }
};

QTEST_MAIN(TestSchedulingLevel)
#include "test_scheduling_level.moc"
