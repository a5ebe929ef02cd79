// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/DisplayInputThreads.h"
#include "platform/SystemScheduling.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>

Q_DECLARE_METATYPE(std::vector<NamedThread>)
Q_DECLARE_METATYPE(std::vector<ThreadId>)

class TestDisplayInputThreads : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The threads Qt's platform plugins read the display on, as the running program has them
    // under Xvfb, sway and mutter, among the others a Qt program runs.
    void readersAmongTheProcessThreads_data() {
        QTest::addColumn<std::vector<NamedThread>>("threads");
        QTest::addColumn<std::vector<ThreadId>>("readers");
        const std::vector<NamedThread> others{{1, "quillon"},
                                              {5, "QDBusConnection"},
                                              {6, "Thread (pooled)"},
                                              {7, "QXcbEventQueu"},
                                              {8, "QXcbEventQueue2"}};
        auto with = [&others](std::vector<NamedThread> readers) {
            std::vector<NamedThread> threads = others;
            threads.insert(threads.begin() + 1, readers.begin(), readers.end());
            return threads;
        };
        QTest::newRow("X") << with({{2, "QXcbEventQueue"}}) << std::vector<ThreadId>{2};
        QTest::newRow("Wayland, Qt 6.4: input and frame callbacks")
            << with({{2, "WaylandEventThr"}, {3, "WaylandEventThr"}})
            << std::vector<ThreadId>{2, 3};
        QTest::newRow("Wayland, another name of the plugin's")
            << with({{4, "QWaylandReader"}, {9, "wayland-input"}}) << std::vector<ThreadId>{4, 9};
        QTest::newRow("offscreen: none") << others << std::vector<ThreadId>{};
        QTest::newRow("no threads told") << std::vector<NamedThread>{} << std::vector<ThreadId>{};
    }
    void readersAmongTheProcessThreads() {
        QFETCH(std::vector<NamedThread>, threads);
        QFETCH(std::vector<ThreadId>, readers);
        QCOMPARE(displayReaderThreads(threads), readers);
    }

    // The running process's threads are read as they are: the caller first, then a thread named
    // as Qt's Wayland plugin names its own.
    void theCallerAndTheReadersOfThisProcess() {
#if !defined(__linux__)
        QSKIP("the threads' names are read from /proc");
#else
        ThreadId readerId = 0;
        QSemaphore started;
        QSemaphore finish;
        QThread *reader = QThread::create([&] {
            readerId = systemScheduling().currentThread();
            started.release();
            finish.acquire();
        });
        reader->setObjectName(QStringLiteral("WaylandEventThread"));
        reader->start();
        started.acquire();
        const std::vector<ThreadId> threads = displayInputThreads();
        finish.release();
        reader->wait();
        delete reader;
        QVERIFY(!threads.empty());
        QCOMPARE(threads.front(), systemScheduling().currentThread());
        QCOMPARE(std::count(threads.begin(), threads.end(), readerId), 1);
        QCOMPARE(threads.size(), size_t(2)); // no display: no reader of Qt's own
#endif
    }
};

QTEST_GUILESS_MAIN(TestDisplayInputThreads)
#include "test_display_input_threads.moc"
