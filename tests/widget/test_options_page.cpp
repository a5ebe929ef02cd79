// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/SLHColorPicker.h"
#include "app/TMainForm.h"
#include "tests/support/ConfigRoot.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>

using namespace std::chrono_literals;

namespace {

const QString orderMessage = QStringLiteral("'from' time must be less than 'to' time");
const QString startRangeMessage = QStringLiteral("Please enter value from 1 to 100000");
const QString endRangeMessage = QStringLiteral("Please enter value from 1 to 1000000");
const QString numberRangeMessage = QStringLiteral("Please enter value from 1 to 1000");

const QString startEdit = QStringLiteral("DelayForStimulusShowupStartEdit");
const QString endEdit = QStringLiteral("DelayForStimulusShowupEndEdit");
const QString numberEdit = QStringLiteral("NumberOfMeasurementsEdit");

// The messages a test expects, as MessageAnswerer::take() gives them.
QString said(const QStringList &messages = {}) {
    return messages.join(QStringLiteral(" / "));
}

// When the window gets the focus back after a message: the offscreen platform gives it back to
// no window, as a window manager that answers late; the test gives it back itself, either after
// the message box has closed and the program has gone on (Later), or at once as the box closes,
// before the program goes on (AtOnce).
enum class WindowBack { Later, AtOnce };

// One of the settings that switch a control of the Experiment page on or off.
struct Switch {
    bool Settings::*member;
};

} // namespace

Q_DECLARE_METATYPE(WindowBack)
Q_DECLARE_METATYPE(Switch)

namespace {

// Answers every modal window that opens while it lives, as the user would: once the window has
// the focus, it notes the message and clicks OK. The click runs from a timer of its own, so a
// message opened from inside another one is answered too; a window that never takes the focus
// is answered after a while all the same. No test can hang on a message.
class MessageAnswerer : public QObject {
public:
    MessageAnswerer(QWidget *window, WindowBack back) : m_window(window), m_back(back) {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, &MessageAnswerer::poll);
        m_poll.start();
    }

    // The text of every message since the last call, in order, joined as said() joins them.
    // Anything else is noted in brackets: a modal window that is no message box, a message that
    // did not take the focus, that opened while another was open, or that has buttons other
    // than OK.
    QString take() { return said(std::exchange(m_seen, {})); }

private:
    static constexpr int patience = 300; // polls

    static int openMessageBoxes() {
        int open = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            open += qobject_cast<QMessageBox *>(widget) && widget->isVisible();
        return open;
    }

    void poll() {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == m_answered)
            return;
        if (modal != m_waitingFor) {
            m_waitingFor = modal;
            m_polls = 0;
        }
        const bool focused = QApplication::activeWindow() == modal;
        if (!focused && ++m_polls < patience)
            return;
        m_answered = modal;
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            m_seen << QStringLiteral("[modal %1]")
                          .arg(QLatin1String(modal->metaObject()->className()));
            modal->hide();
            return;
        }
        QString entry = box->text();
        if (!focused)
            entry += QStringLiteral(" [never took the focus]");
        if (openMessageBoxes() > 1)
            entry += QStringLiteral(" [opened inside another message]");
        QAbstractButton *ok = box->button(QMessageBox::Ok);
        if (box->buttons().size() != 1 || !ok)
            entry += QStringLiteral(" [not just an OK button]");
        m_seen << entry;
        QTimer::singleShot(0, box, [this, box, ok] {
            if (ok)
                QTest::mouseClick(ok, Qt::LeftButton);
            if (box->isVisible())
                box->hide();
            if (m_back == WindowBack::AtOnce && m_window)
                QApplication::setActiveWindow(m_window);
        });
    }

    QPointer<QWidget> m_window;
    const WindowBack m_back;
    QTimer m_poll;
    QStringList m_seen;
    QPointer<QWidget> m_waitingFor;
    QPointer<QWidget> m_answered;
    int m_polls = 0;
};

// The real window on a clock the test moves, with settings of the test's own and every message
// answered.
struct Rig {
    explicit Rig(const QByteArray &settings = {}, WindowBack back = WindowBack::Later)
        : root(settings), messages(&form, back) {
        form.show();
    }

    const MainFormDesign &ui() const { return form.controls(); }
    StateRecord &state() { return form.state(); }
    CurrentSettings &settings() { return form.settings(); }
    QLineEdit *edit(const QString &name) const { return form.findChild<QLineEdit *>(name); }
    int variable(const QString &name) {
        if (name == startEdit)
            return settings().values().delay_for_stimulus_showup_start;
        if (name == endEdit)
            return settings().values().delay_for_stimulus_showup_end;
        return settings().values().number_of_measurements;
    }
    QList<int> numbers() {
        return {settings().values().delay_for_stimulus_showup_start,
                settings().values().delay_for_stimulus_showup_end,
                settings().values().number_of_measurements};
    }

    [[nodiscard]] bool openOptions() {
        if (!QTest::qWaitForWindowActive(&form))
            return false;
        ui().PageControl1->setCurrentWidget(ui().TabItemExperiment);
        ui().PageControl1->setCurrentWidget(ui().TabItemOptions);
        return true;
    }
    // As Tab would.
    static void enter(QWidget *widget) { widget->setFocus(Qt::TabFocusReason); }
    // Replaces the edit's text with keys: all selected, Backspace, then the characters.
    static void retype(QLineEdit *edit, const QString &keys) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, keys);
    }
    // Tabs on to a check box of the page.
    [[nodiscard]] bool leave() {
        enter(ui().AutoViewDataTableCheckBox);
        return regainFocus();
    }
    [[nodiscard]] bool pressEnter(QLineEdit *edit) {
        QTest::keyClick(edit, Qt::Key_Return);
        return regainFocus();
    }
    // After a message the window manager gives the window its focus back (see WindowBack).
    [[nodiscard]] bool regainFocus() {
        if (form.isActiveWindow())
            return true;
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form);
    }

    // One whole trial on the black panel, past the longest delay the bounds allow.
    void trial() {
        QWidget *panel = ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        clock.advance(
            std::chrono::milliseconds(settings().values().delay_for_stimulus_showup_end + 1));
        form.Timer1Timer();
        clock.advance(200ms);
        QTest::mouseRelease(panel, Qt::LeftButton);
        clock.advance(100ms);
        QTest::mousePress(panel, Qt::RightButton);
        QTest::mouseRelease(panel, Qt::RightButton);
    }

    ConfigRoot root;
    FakeClock clock;
    TMainForm form{clock, QStringLiteral(".")};
    MessageAnswerer messages;
};

void addWindowBackRows(const char *name) {
    QTest::addRow("%s, window back later", name) << WindowBack::Later;
    QTest::addRow("%s, window back at once", name) << WindowBack::AtOnce;
}

// The restore: the edit holds text, all of it selected, and has the focus.
void verifyRestored(QLineEdit *edit, const QString &text) {
    QCOMPARE(edit->text(), text);
    QCOMPARE(edit->selectedText(), text);
    QCOMPARE(QApplication::focusWidget(), edit);
}

} // namespace

class TestOptionsPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pageShowsTheVariables() {
        Rig w;
        QCOMPARE(w.edit(startEdit), nullptr); // built when first shown
        w.settings().setDelayForStimulusShowupStart(123);
        w.settings().setDelayForStimulusShowupEnd(4567);
        w.settings().setNumberOfMeasurements(89);
        QVERIFY(w.openOptions());
        QCOMPARE(w.edit(startEdit)->text(), QStringLiteral("123"));
        QCOMPARE(w.edit(endEdit)->text(), QStringLiteral("4567"));
        QCOMPARE(w.edit(numberEdit)->text(), QStringLiteral("89"));
    }

    // Typed into one edit and left: accepted as typed, or one message and the value from when
    // the edit was entered put back. The restored edit validates again when it is left again.
    void leavingValidates_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty when accepted
        QTest::addColumn<int>("value");

        auto accepted = [](const char *name, const QString &edit, int start, int end, int number,
                           const char *typed, int value) {
            QTest::newRow(name) << edit << start << end << number << QString::fromLatin1(typed)
                                << QString() << value;
        };
        auto rejected = [](const char *name, const QString &edit, int start, int end, int number,
                           const char *typed, const QString &message) {
            const int before = edit == startEdit ? start : edit == endEdit ? end : number;
            QTest::newRow(name) << edit << start << end << number << QString::fromLatin1(typed)
                                << message << before;
        };
        accepted("start 9999, end 10000", startEdit, 1000, 10000, 30, "9999", 9999);
        rejected("start 10000, end 10000", startEdit, 1000, 10000, 30, "10000", orderMessage);
        rejected("start 150000, end 200000", startEdit, 1000, 200000, 30, "150000",
                 startRangeMessage);
        accepted("start 100000, end 200000", startEdit, 1000, 200000, 30, "100000", 100000);
        rejected("start 100001, end 200000", startEdit, 1000, 200000, 30, "100001",
                 startRangeMessage);
        rejected("start empty, end 1001", startEdit, 500, 1001, 30, "", startRangeMessage);
        rejected("start empty, end 1000", startEdit, 500, 1000, 30, "", orderMessage);
        rejected("start 0, end 10000", startEdit, 1000, 10000, 30, "0", startRangeMessage);
        accepted("start 0042 kept as typed", startEdit, 1000, 10000, 30, "0042", 42);

        rejected("end 0, start 1000", endEdit, 1000, 10000, 30, "0", orderMessage);
        rejected("end 0, start 0", endEdit, 0, 10000, 30, "0", orderMessage);
        rejected("end 1000, start 1000", endEdit, 1000, 10000, 30, "1000", orderMessage);
        accepted("end 1000000", endEdit, 1000, 10000, 30, "1000000", 1000000);
        rejected("end 1000001", endEdit, 1000, 10000, 30, "1000001", endRangeMessage);
        rejected("end empty, start 1000", endEdit, 1000, 20000, 30, "", endRangeMessage);
        rejected("end empty, start 10000", endEdit, 10000, 20000, 30, "", orderMessage);

        accepted("number 1", numberEdit, 1000, 10000, 30, "1", 1);
        accepted("number 1000", numberEdit, 1000, 10000, 30, "1000", 1000);
        rejected("number 0", numberEdit, 1000, 10000, 30, "0", numberRangeMessage);
        rejected("number 1001", numberEdit, 1000, 10000, 30, "1001", numberRangeMessage);
        rejected("number empty", numberEdit, 1000, 10000, 30, "", numberRangeMessage);
    }
    void leavingValidates() {
        QFETCH(QString, edit);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, number);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, value);
        Rig w;
        w.settings().setDelayForStimulusShowupStart(start);
        w.settings().setDelayForStimulusShowupEnd(end);
        w.settings().setNumberOfMeasurements(number);
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(edit);
        QList<int> expected = w.numbers();
        w.enter(field);
        w.retype(field, typed);
        QVERIFY(w.leave());

        expected[edit == startEdit ? 0 : edit == endEdit ? 1 : 2] = value;
        QCOMPARE(w.numbers(), expected);
        if (message.isEmpty()) {
            QCOMPARE(w.messages.take(), said());
            QCOMPARE(field->text(), typed);
            QCOMPARE(QApplication::focusWidget(), w.ui().AutoViewDataTableCheckBox);
            return;
        }
        QCOMPARE(w.messages.take(), said({message}));
        verifyRestored(field, QString::number(value));
        if (QTest::currentTestFailed())
            return;

        // Once more in the same visit: the same message, the same value back.
        w.retype(field, typed);
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said({message}));
        QCOMPARE(w.numbers(), expected);
        verifyRestored(field, QString::number(value));
    }

    // Values outside the page's ranges come in from the file; the page shows them, and leaving
    // the edit unchanged reports and puts back the same value each time.
    void loadedValueOutsideTheRange_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<WindowBack>("back");
        auto row = [](const char *name, const char *line, const QString &edit, const char *shown,
                      const QString &message) {
            for (const WindowBack back : {WindowBack::Later, WindowBack::AtOnce})
                QTest::addRow("%s, window back %s", name,
                              back == WindowBack::Later ? "later" : "at once")
                    << QByteArray("[Quillon]\r\n") + line + "\r\n"
                    << edit << QString::fromLatin1(shown) << message << back;
        };
        row("start 0", "delay_for_stimulus_showup_start=0", startEdit, "0", startRangeMessage);
        row("end 0", "delay_for_stimulus_showup_end=0", endEdit, "0", orderMessage);
        row("number 0", "number_of_measurements=0", numberEdit, "0", numberRangeMessage);
        row("number 5000", "number_of_measurements=5000", numberEdit, "5000", numberRangeMessage);
    }
    void loadedValueOutsideTheRange() {
        QFETCH(QByteArray, settings);
        QFETCH(QString, edit);
        QFETCH(QString, shown);
        QFETCH(QString, message);
        QFETCH(WindowBack, back);
        Rig w(settings, back);
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(edit);
        QCOMPARE(field->text(), shown);
        const QList<int> loaded = w.numbers();

        w.enter(field);
        for (int time = 0; time < 2; ++time) {
            QVERIFY(w.leave());
            QCOMPARE(w.messages.take(), said({message}));
            QCOMPARE(w.numbers(), loaded);
            verifyRestored(field, shown);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A rejected start that was left for the end edit: the message is the start's, the focus
    // comes back to the start edit, and the end edit, never really entered, is not validated.
    void rejectedLeaveToAnotherEdit_data() {
        QTest::addColumn<WindowBack>("back");
        addWindowBackRows("start 10000, end 10000");
    }
    void rejectedLeaveToAnotherEdit() {
        QFETCH(WindowBack, back);
        Rig w({}, back);
        QVERIFY(w.openOptions());
        QLineEdit *start = w.edit(startEdit);
        QLineEdit *end = w.edit(endEdit);
        w.enter(start);
        w.retype(start, QStringLiteral("10000"));
        w.enter(end);
        QVERIFY(w.regainFocus());
        QCOMPARE(w.messages.take(), said({orderMessage}));
        verifyRestored(start, QStringLiteral("1000"));
        QCOMPARE(w.numbers(), (QList<int>{1000, 10000, 30}));

        // Now into the end edit with a click: the start, unchanged, is accepted on the way.
        QTest::mouseClick(end, Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), end);
        QCOMPARE(w.messages.take(), said());
        w.retype(end, QStringLiteral("500"));
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said({orderMessage}));
        verifyRestored(end, QStringLiteral("10000"));
    }

    void enterAcceptsAndKeepsTheFocus() {
        Rig w;
        QVERIFY(w.openOptions());
        QLineEdit *start = w.edit(startEdit);
        w.enter(start);
        w.retype(start, QStringLiteral("2000"));
        QVERIFY(w.pressEnter(start));
        QCOMPARE(w.messages.take(), said());
        QCOMPARE(w.settings().values().delay_for_stimulus_showup_start, 2000);
        QCOMPARE(start->text(), QStringLiteral("2000"));
        QCOMPARE(QApplication::focusWidget(), start);

        // Rejected later in the same visit: back to the value from entering, not to 2000.
        w.retype(start, QStringLiteral("20000"));
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said({orderMessage}));
        QCOMPARE(w.settings().values().delay_for_stimulus_showup_start, 1000);
        verifyRestored(start, QStringLiteral("1000"));
    }

    // Enter with a rejected value restores at once, with the focus still in the edit; leaving
    // afterwards validates the restored value again.
    void enterRejectsAtOnce_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QStringList>("onLeaving");
        QTest::addColumn<WindowBack>("back");
        for (const WindowBack back : {WindowBack::Later, WindowBack::AtOnce}) {
            const char *when = back == WindowBack::Later ? "later" : "at once";
            QTest::addRow("restored value in range, window back %s", when)
                << 1000 << QStringList() << back;
            QTest::addRow("restored value out of range, window back %s", when)
                << 0 << QStringList{startRangeMessage} << back;
        }
    }
    void enterRejectsAtOnce() {
        QFETCH(int, start);
        QFETCH(QStringList, onLeaving);
        QFETCH(WindowBack, back);
        Rig w({}, back);
        w.settings().setDelayForStimulusShowupStart(start);
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(startEdit);
        w.enter(field);
        w.retype(field, QStringLiteral("10000"));
        QVERIFY(w.pressEnter(field));
        QCOMPARE(w.messages.take(), said({orderMessage}));
        QCOMPARE(w.settings().values().delay_for_stimulus_showup_start, start);
        verifyRestored(field, QString::number(start));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said(onLeaving));
        QCOMPARE(w.settings().values().delay_for_stimulus_showup_start, start);
    }

    // Pasted text is not filtered: abc reads as 30 and is accepted, and stays as pasted until
    // the page is shown again.
    void pastedTextThatDoesNotRead() {
        Rig w;
        w.settings().setNumberOfMeasurements(5);
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(numberEdit);
        w.enter(field);
        field->selectAll();
        field->insert(QStringLiteral("abc"));
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said());
        QCOMPARE(w.settings().values().number_of_measurements, 30);
        QCOMPARE(field->text(), QStringLiteral("abc"));

        QVERIFY(w.openOptions());
        QCOMPARE(field->text(), QStringLiteral("30"));
    }

    // Keys other than digits, Delete, Backspace, Left, Right and Enter have no effect at all;
    // a digit afterwards still types.
    void otherKeysDoNothing_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        const struct {
            const char *name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
        } keys[] = {
            {"letter", Qt::Key_A, Qt::NoModifier},
            {"minus", Qt::Key_Minus, Qt::NoModifier},
            {"keypad minus", Qt::Key_Minus, Qt::KeypadModifier},
            {"decimal point", Qt::Key_Period, Qt::NoModifier},
            {"keypad decimal point", Qt::Key_Period, Qt::KeypadModifier},
            {"comma", Qt::Key_Comma, Qt::NoModifier},
            {"space", Qt::Key_Space, Qt::NoModifier},
            {"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
            {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
            {"Ctrl+A", Qt::Key_A, Qt::ControlModifier},
            {"Home", Qt::Key_Home, Qt::NoModifier},
        };
        for (const QString &edit : {startEdit, endEdit, numberEdit})
            for (const auto &k : keys)
                QTest::addRow("%s, %s", qPrintable(edit), k.name)
                    << edit << int(k.key) << k.modifiers;
    }
    void otherKeysDoNothing() {
        QFETCH(QString, edit);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        Rig w;
        QGuiApplication::clipboard()->setText(QStringLiteral("42"));
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(edit);
        w.enter(field);
        field->end(false);
        const QString before = field->text();
        const QList<int> numbers = w.numbers();

        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(field->text(), before);
        QCOMPARE(field->cursorPosition(), int(before.size()));
        QVERIFY(!field->hasSelectedText());
        QCOMPARE(w.numbers(), numbers);
        QCOMPARE(w.messages.take(), said());

        QTest::keyClick(field, Qt::Key_7, Qt::KeypadModifier);
        QCOMPARE(field->text(), before + QLatin1Char('7'));
    }

    // 61 is the last length at which a digit still types; Backspace goes on working. Text that
    // long does not read as a number: leaving takes the default.
    void typingStopsAt62Characters_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("defaultValue");
        QTest::newRow("start") << startEdit << 1000;
        QTest::newRow("end") << endEdit << 10000;
        QTest::newRow("number") << numberEdit << 30;
    }
    void typingStopsAt62Characters() {
        QFETCH(QString, edit);
        QFETCH(int, defaultValue);
        Rig w;
        w.settings().setNumberOfMeasurements(5);
        QVERIFY(w.openOptions());
        QLineEdit *field = w.edit(edit);
        w.enter(field);
        w.retype(field, QString(70, QLatin1Char('9')));
        QCOMPARE(field->text(), QString(62, QLatin1Char('9')));
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_8);
        QTest::keyClick(field, Qt::Key_8);
        const QString typed = QString(61, QLatin1Char('9')) + QLatin1Char('8');
        QCOMPARE(field->text(), typed);

        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said());
        QCOMPARE(w.variable(edit), defaultValue);
        QCOMPARE(field->text(), typed);
    }

    // Each box acts at once on its targets, on the Experiment page.
    void checkBoxesActAtOnce_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<Switch>("setting");
        QTest::newRow("show instructions") << QStringLiteral("ShowInstructionsCheckBox")
                                           << QStringList{QStringLiteral("InstructionsLabel")}
                                           << Switch{&Settings::show_instructions};
        QTest::newRow("show fixation point") << QStringLiteral("ShowFixationPointCheckBox")
                                             << QStringList{QStringLiteral("FixationPointImage")}
                                             << Switch{&Settings::show_fixation_point};
        QTest::newRow("show virtual mouse buttons")
            << QStringLiteral("ShowVirtualMouseButtonsCheckBox")
            << QStringList{QStringLiteral("LeftButtonRoundImage"),
                           QStringLiteral("RightButtonRoundImage")}
            << Switch{&Settings::show_virtual_mouse_buttons};
    }
    void checkBoxesActAtOnce() {
        QFETCH(QString, box);
        QFETCH(QStringList, targets);
        QFETCH(Switch, setting);
        Rig w;
        QVERIFY(w.openOptions());
        auto *check = w.form.findChild<QCheckBox *>(box);
        const bool initially = check->isChecked();
        w.enter(check);
        for (const bool ticked : {!initially, initially}) {
            QTest::keyClick(check, Qt::Key_Space);
            QCOMPARE(check->isChecked(), ticked);
            for (const QString &target : targets)
                QCOMPARE(w.form.findChild<QWidget *>(target)->isVisibleTo(w.ui().TabItemExperiment),
                         ticked);
            QCOMPARE(w.settings().values().*setting.member, ticked);
        }
        if (!check->isChecked())
            QTest::keyClick(check, Qt::Key_Space);
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        for (const QString &target : targets)
            QVERIFY(w.form.findChild<QWidget *>(target)->isVisible());
    }

    // Accepted bounds are used by the next left press.
    void acceptedDelayTakesEffectAtTheNextPress() {
        Rig w;
        QVERIFY(w.openOptions());
        QLineEdit *start = w.edit(startEdit);
        QLineEdit *end = w.edit(endEdit);
        w.enter(start);
        w.retype(start, QStringLiteral("50"));
        w.enter(end);
        w.retype(end, QStringLiteral("52"));
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said());

        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        QTest::mousePress(w.ui().BackgroundBlackPanel, Qt::LeftButton);
        QVERIFY(w.state().delay_for_stimulus_showup >= 50);
        QVERIFY(w.state().delay_for_stimulus_showup <= 51);
        w.clock.advance(52ms);
        w.form.Timer1Timer();
        QVERIFY(w.ui().CircleImage->isVisible());
    }

    // An accepted number of measurements decides when the running series is complete.
    void acceptedNumberTakesEffectAtTheNextRecording() {
        Rig w;
        QVERIFY(w.openOptions());
        QLineEdit *number = w.edit(numberEdit);
        w.enter(number);
        w.retype(number, QStringLiteral("2"));
        QVERIFY(w.leave());
        QCOMPARE(w.messages.take(), said());

        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        w.trial();
        QCOMPARE(w.state().step_data_point, 2);
        QCOMPARE(w.ui().PageControl1->currentWidget(), w.ui().TabItemExperiment);
        QVERIFY(w.ui().Timer1->isActive());
        w.trial();
        QCOMPARE(w.ui().PageControl1->currentWidget(), w.ui().TabItemData);
        QVERIFY(!w.ui().Timer1->isActive());
        QCOMPARE(ShownTable(w.form).cell(0, 2), QStringLiteral("2"));
    }

    // Shown, the page ticks each switch as the setting in force has it, not as its control on
    // the Experiment page looks: a change whose signal nobody heard is shown too.
    void pageShowsTheSwitchesInForce_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<Switch>("setting");
        QTest::newRow("show instructions")
            << QStringLiteral("ShowInstructionsCheckBox") << Switch{&Settings::show_instructions};
        QTest::newRow("show fixation point") << QStringLiteral("ShowFixationPointCheckBox")
                                             << Switch{&Settings::show_fixation_point};
    }
    void pageShowsTheSwitchesInForce() {
        QFETCH(QString, box);
        QFETCH(Switch, setting);
        Rig w;
        QVERIFY(w.openOptions());
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemExperiment);
        const bool was = w.settings().values().*setting.member;
        {
            const QSignalBlocker unheard(&w.settings());
            Settings changed = w.settings().values();
            changed.*setting.member = !was;
            w.settings().replace(changed);
        }
        w.ui().PageControl1->setCurrentWidget(w.ui().TabItemOptions);
        QCOMPARE(w.form.findChild<QCheckBox *>(box)->isChecked(), !was);
    }

    // The engine reads the settings in force when it needs them (the delay's bounds at the press,
    // the number of measurements at the recording), not a copy that follows their change
    // signals: a change whose signal nobody heard still counts at the next read.
    void theEngineReadsTheSettingsInForce_data() {
        QTest::addColumn<int>("measurements");
        QTest::addColumn<int>("delayMs");
        QTest::newRow("number lowered to the rows recorded") << 1 << 1000;
        QTest::newRow("delay bounds moved") << 30 << 50;
    }
    void theEngineReadsTheSettingsInForce() {
        QFETCH(int, measurements);
        QFETCH(int, delayMs);
        Rig w;
        QVERIFY(QTest::qWaitForWindowActive(&w.form));
        {
            const QSignalBlocker unheard(&w.settings());
            w.settings().setNumberOfMeasurements(measurements);
            w.settings().setDelayForStimulusShowupStart(delayMs);
            w.settings().setDelayForStimulusShowupEnd(delayMs);
        }
        QWidget *panel = w.ui().BackgroundBlackPanel;
        QTest::mousePress(panel, Qt::LeftButton);
        QCOMPARE(w.state().delay_for_stimulus_showup, delayMs);
        w.clock.advance(std::chrono::milliseconds(delayMs + 1));
        w.form.Timer1Timer();
        QVERIFY(w.ui().CircleImage->isVisible());
        w.clock.advance(200ms);
        QTest::mouseRelease(panel, Qt::LeftButton);
        w.clock.advance(100ms);
        QTest::mousePress(panel, Qt::RightButton);
        QTest::mouseRelease(panel, Qt::RightButton);
        QCOMPARE(w.ui().PageControl1->currentWidget() == w.ui().TabItemData, measurements == 1);
    }

    // Any change of the picker's colour redraws the disc, once, on a cleared bitmap.
    void pickerChangeRedrawsTheDisc_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("set by the program") << QStringLiteral("set");
        QTest::newRow("click in the field") << QStringLiteral("click");
        QTest::newRow("arrow key") << QStringLiteral("key");
    }
    void pickerChangeRedrawsTheDisc() {
        QFETCH(QString, how);
        Rig w;
        QVERIFY(w.openOptions());
        SLHColorPicker *picker = w.ui().StimulurSLHColorPicker;
        const QColor before = picker->selectedColor();
        QSignalSpy changes(picker, &SLHColorPicker::colorChanged);
        if (how == QStringLiteral("set")) {
            picker->setSelectedColor(QColor(0, 128, 255));
        } else if (how == QStringLiteral("click")) {
            const QRect field = picker->fieldRect();
            QTest::mouseClick(picker, Qt::LeftButton, {},
                              field.topLeft() + QPoint(field.width() * 3 / 4, field.height() / 2));
        } else {
            w.enter(picker);
            QTest::keyClick(picker, Qt::Key_Down);
        }
        QCOMPARE(changes.count(), 1);
        const QColor chosen = picker->selectedColor();
        QVERIFY(chosen.rgba() != before.rgba());
        const QImage disc = w.ui().CircleImage->pixmap().toImage();
        QVERIFY(!disc.isNull());
        QCOMPARE(disc.pixelColor(disc.width() / 2, disc.height() / 2),
                 QColor::fromRgba(chosen.rgba()));
        QCOMPARE(disc.pixelColor(0, 0).alpha(), 0);
    }
};

QTEST_MAIN(TestOptionsPage)
#include "test_options_page.moc"
