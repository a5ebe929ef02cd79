// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "tests/support/TestWindow.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

namespace {

QPushButton *button(TestWindow &w, const char *name) {
    return w.form.findChild<QPushButton *>(QLatin1String(name));
}

QString status(TestWindow &w) {
    return w.form.findChild<QLabel *>(QStringLiteral("TimingCheckStatusLabel"))->text();
}

QPlainTextEdit *report(TestWindow &w) {
    return w.form.findChild<QPlainTextEdit *>(QStringLiteral("TimingCheckMemo"));
}

} // namespace

class TestTimingCheckPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "Check this computer" runs the check while the page says what it checks; the report
    // appears with every line, the page's word agrees with its result, and the report is saved
    // into the results folder's dataset as it stands.
    void checkAndSave() {
        QTemporaryDir results;
        TestWindow w;
        w.form.settings().setResultsFolder(results.path());
        w.open(w.ui().TabItemAbout);
        QVERIFY(!report(w)->isVisible());
        QVERIFY(!button(w, "SaveTimingCheckButton")->isEnabled());

        QTest::mouseClick(button(w, "CheckTimingButton"), Qt::LeftButton);
        QVERIFY(!button(w, "CheckTimingButton")->isEnabled());
        QVERIFY2(status(w).startsWith(QStringLiteral("Checking ")), qPrintable(status(w)));
        QTRY_VERIFY_WITH_TIMEOUT(report(w)->isVisible(), 60000);

        const QString text = report(w)->toPlainText();
        for (const char *line : {"Clock:", "20 ms timer:", "Wake-up of the window's thread:",
                                 "Paint to display on ", "Refresh rate on ", "Frame reports on ",
                                 "Priority:", "CPU frequency:", "Session:", "Results folder:"})
            QVERIFY2(text.contains(QLatin1String(line)), line);
        // No display here to report frames: the line says why, in the presentation's words.
        QVERIFY2(text.contains(QStringLiteral(": not reported\n          the window is not "
                                              "shown on a display (Qt platform offscreen). ")),
                 qPrintable(text));
        QVERIFY(text.contains(results.path()));
        QVERIFY(!text.contains(QStringLiteral("cannot be saved there")));
        QCOMPARE(status(w) == QStringLiteral("Checked: sound."),
                 text.contains(QStringLiteral("Result: sound.")));
        QVERIFY(button(w, "CheckTimingButton")->isEnabled());

        QTest::mouseClick(button(w, "SaveTimingCheckButton"), Qt::LeftButton);
        QTRY_VERIFY(status(w).startsWith(QStringLiteral("Saved as ")));
        const QString saved = status(w).mid(9).chopped(1);
        QCOMPARE(saved, results.path() + QStringLiteral("/code/timing-check-%1.txt")
                                             .arg(QDate::currentDate().toString(Qt::ISODate)));
        QFile file(saved);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), text);
    }

    // Leaving the page stops a check at once: the figures would be another page's, and the
    // Experiment page's series gets the priority back to itself.
    void leavingThePageStopsTheCheck() {
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.form));
        // Raised after the first paint (where this process may), when the main menu is made.
        QVERIFY2(QTest::qWaitFor([&] { return w.ui().MainMenu != nullptr; }, 30000),
                 "the window's first paint");
        const QString raised = w.form.schedulingLevel();
        w.open(w.ui().TabItemAbout);
        QTest::mouseClick(button(w, "CheckTimingButton"), Qt::LeftButton);
        QTest::qWait(200);

        w.open(w.ui().TabItemExperiment);
        QCOMPARE(status(w), QStringLiteral("The check was stopped when the About page was left."));
        QVERIFY(button(w, "CheckTimingButton")->isEnabled());
        QCOMPARE(w.form.schedulingLevel(), raised);
        QTest::qWait(500); // nothing of the stopped check comes back
        QVERIFY(!report(w)->isVisible());
    }
};

QTEST_MAIN(TestTimingCheckPage)
#include "test_timing_check_page.moc"
