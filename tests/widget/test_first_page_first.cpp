// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/TMainForm.h"
#include "tests/support/FakeClock.h"

#include <QMenuBar>
#include <QTest>

// The program starts its window FirstPageFirst: what the first page shows is built before it is
// shown, the hidden main menu only once it is painted.
class TestFirstPageFirst : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theMainMenuFollowsTheFirstPaint() {
        FakeClock clock;
        TMainForm form(clock, QStringLiteral("."), TMainForm::Startup::FirstPageFirst);
        for (const char *name : {"PageControl1", "TabItemExperiment", "BackgroundBlackPanel",
                                 "InstructionsLabel", "FixationPointImage", "CircleImage",
                                 "LeftButtonRoundImage", "RightButtonRoundImage", "Timer1"})
            QVERIFY2(form.findChild<QObject *>(QLatin1String(name)), name);
        QVERIFY(!form.findChild<QMenuBar *>(QStringLiteral("MainMenu")));

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QTRY_VERIFY(form.findChild<QMenuBar *>(QStringLiteral("MainMenu")));
        const auto *menu = form.findChild<QMenuBar *>(QStringLiteral("MainMenu"));
        QCOMPARE(form.menuWidget(), menu);
        QVERIFY(menu->isHidden());
        QVERIFY(menu->actions().isEmpty());
        QCOMPARE(form.controls().MainMenu, menu);
    }
};

QTEST_MAIN(TestFirstPageFirst)
#include "test_first_page_first.moc"
