// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/SLHColorPicker.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

namespace {

// The picker at its size on the Options page, between two edits of the focus chain, in an
// active window, with the focus in the picker.
struct Rig {
    // The members are built before this body runs, so it only has to place the three widgets, show
    // the window and hand over the focus. It shows and activates the window before setFocus(),
    // because a widget holds the keyboard focus only in an active window.
    Rig() {
        before->setGeometry(9, 4, 100, 22);
        picker->setGeometry(9, 30, 185, 163);
        after->setGeometry(9, 200, 100, 22);
        window.resize(210, 230);
        window.show();
        QApplication::setActiveWindow(&window);
        picker->setFocus();
    }
    // A point of an area by fractions of its width and height: (0, 0) its top-left pixel, (1, 1)
    // its bottom-right one.
    static QPoint at(const QRect &area, double x, double y) {
        // Scales by width minus one, since a pixel index runs from 0 to width - 1. In an area 101
        // wide with left 9, x = 0.5 gives 9 + 50 = 59 and x = 1 gives 109, still inside; scaling
        // by the full width would land one pixel past the edge.
        return {area.left() + qRound(x * (area.width() - 1)),
                area.top() + qRound(y * (area.height() - 1))};
    }
    QPoint inField(double x, double y) const { return at(picker->fieldRect(), x, y); }
    QPoint inStrip(double y) const { return at(picker->hueStripRect(), 0.5, y); }
    QString hintAt(QPoint pos) const {
        // Clears an earlier tip so that the text read below belongs to this position.
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, pos, picker->mapToGlobal(pos));
        // sendEvent() delivers the event before it returns, so the tip can be read at once, with
        // no wait for the hover delay.
        QApplication::sendEvent(picker, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
    // Starts from color, the keys going to the hue strip when onStrip; forgets the signals so far.
    void start(const QColor &color, bool onStrip) {
        // Space toggles the area and does not name one, so onStrip is right only on a fresh Rig,
        // whose keys still go to the field. The spy is cleared last because setting the colour
        // emits too.
        picker->setSelectedColor(color);
        if (onStrip)
            QTest::keyClick(picker, Qt::Key_Space);
        spy.clear();
    }

    // The declaration order matters. The edits and the picker are children of window, which
    // deletes them, and their order of creation is the order of the Tab chain: before, picker,
    // after. The spy comes last because it needs the picker to exist.
    QWidget window;
    QLineEdit *before = new QLineEdit(&window);
    SLHColorPicker *picker = new SLHColorPicker(&window);
    QLineEdit *after = new QLineEdit(&window);
    QSignalSpy spy{picker, &SLHColorPicker::colorChanged};
};

// Data rows carry this to say which area they aim at; the tests turn it into a point with
// inField() or inStrip().
enum class Area { Field, Strip };

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data first fills the table for
// the test of the same name, which then runs once per row. Each test builds its own Rig, so no
// colour, focus area or signal count passes from one row to the next.
class TestColorPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Other tests lean on this starting colour: dragEmitsOncePerChangeOfColour() begins from it
    // without setting one.
    void startsWhite() {
        Rig w;
        QCOMPARE(w.picker->selectedColor(), QColor(Qt::white));
        QCOMPARE(w.picker->luminance(), 255);
    }

    // The colour picked is the field's pixel under the pointer; a second click there is no
    // change.
    void clickInTheFieldPicksThePixelUnderThePointer_data() {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::newRow("centre") << 0.5 << 0.5;
        QTest::newRow("bottom-left corner, black") << 0.0 << 1.0;
        QTest::newRow("right edge, full saturation") << 1.0 << 0.5;
        QTest::newRow("lower left third") << 0.3 << 0.7;
        QTest::newRow("near the top, light") << 0.8 << 0.1;
    }
    void clickInTheFieldPicksThePixelUnderThePointer() {
        QFETCH(double, x);
        QFETCH(double, y);
        Rig w;
        w.start(QColor(0, 128, 255), false);
        const QPoint p = w.inField(x, y);

        QTest::mouseClick(w.picker, Qt::LeftButton, {}, p);
        QCOMPARE(w.spy.count(), 1);
        const QColor picked = w.picker->selectedColor();
        QCOMPARE(w.spy.at(0).at(0).value<QColor>(), picked);
        // A click that picked the starting colour again would rightly emit nothing, so the single
        // signal expected above makes sense only if the pick differs from it.
        QVERIFY(picked != QColor(0, 128, 255));
        // Painting brings the field's image up to date before it is read.
        w.picker->grab();
        // QColor compares its form and its 16-bit components, so a colour computed from HSL can
        // differ from the same 8-bit pixel. Going through rgb() reduces it to 8 bits. The image
        // has its own origin, hence the field's top-left is subtracted from the point.
        QCOMPARE(QColor(picked.rgb()),
                 QColor(w.picker->fieldImage().pixel(p - w.picker->fieldRect().topLeft())));

        QTest::mouseClick(w.picker, Qt::LeftButton, {}, p);
        QCOMPARE(w.spy.count(), 1);
        QCOMPARE(w.picker->selectedColor(), picked);
    }

    // Points of the 185 x 163 picker: the gap between the field and the strip is x 156 to 161,
    // the swatch under the strip holds (172, 152).
    void clicksOutsideTheAreasPickNothing_data() {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::newRow("between field and strip") << QPoint(160, 60) << Qt::LeftButton;
        QTest::newRow("swatch") << QPoint(172, 152) << Qt::LeftButton;
        // This point and the next lie inside the areas, so only the button can be the reason that
        // nothing is picked.
        QTest::newRow("right button in the field") << QPoint(60, 100) << Qt::RightButton;
        QTest::newRow("right button on the strip") << QPoint(172, 60) << Qt::RightButton;
    }
    void clicksOutsideTheAreasPickNothing() {
        QFETCH(QPoint, pos);
        QFETCH(Qt::MouseButton, button);
        Rig w;
        const QColor start = QColor::fromHsl(100, 100, 100);
        w.start(start, false);
        QTest::mouseClick(w.picker, button, {}, pos);
        QCOMPARE(w.spy.count(), 0);
        // start is in HSL form and QColor equality takes the form into account, so this also
        // requires the picker to return the colour just as it was given, not converted to RGB.
        QCOMPARE(w.picker->selectedColor(), start);
        QCOMPARE(w.picker->hue(), 100);
    }

    void clickOnTheStripChangesTheHueOnly() {
        Rig w;
        w.start(QColor::fromHsl(100, 150, 120), false);
        // The strip runs upwards from hue 0 at its bottom to 359 at its top.
        QTest::mouseClick(w.picker, Qt::LeftButton, {}, w.inStrip(0.0));
        QCOMPARE(w.spy.count(), 1);
        QCOMPARE(w.picker->hue(), 359);
        QCOMPARE(w.picker->saturation(), 150);
        QCOMPARE(w.picker->luminance(), 120);
        // A picked colour comes back in RGB form, so the expected one must be converted with
        // toRgb(); in HSL form it would compare unequal even with the same values.
        QCOMPARE(w.picker->selectedColor(), QColor::fromHsl(359, 150, 120).toRgb());
    }

    // A drag keeps to the area where it began, wherever the pointer goes, and ends with the
    // release.
    void dragClampsToTheAreaItBeganIn_data() {
        QTest::addColumn<Area>("area");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("luminance");
        // From hue 100, saturation 150, luminance 120.
        QTest::newRow("field, far above-left")
            << Area::Field << QPoint(-500, -500) << 100 << 0 << 255;
        // Saturation grows to the right and luminance falls downwards, so this corner clamps to
        // 255 and 0. The hue stays at 100 because a drag in the field does not touch it.
        QTest::newRow("field, far below-right")
            << Area::Field << QPoint(5000, 5000) << 100 << 255 << 0;
        // The point lies on the strip, where a click would change the hue. A drag from the field
        // instead takes its x as past the right edge, saturation 255, and its y as the top,
        // luminance 255.
        QTest::newRow("field, over the strip's top")
            << Area::Field << QPoint(172, 4) << 100 << 255 << 255;
        QTest::newRow("strip, far above") << Area::Strip << QPoint(172, -300) << 359 << 150 << 120;
        QTest::newRow("strip, far below") << Area::Strip << QPoint(172, 3000) << 0 << 150 << 120;
        // Only y counts on the strip: x = 40 is far to its left, yet the hue still goes to the top
        // value, 359.
        QTest::newRow("strip, over the field's top")
            << Area::Strip << QPoint(40, 4) << 359 << 150 << 120;
    }
    void dragClampsToTheAreaItBeganIn() {
        QFETCH(Area, area);
        QFETCH(QPoint, to);
        QFETCH(int, hue);
        QFETCH(int, saturation);
        QFETCH(int, luminance);
        Rig w;
        w.start(QColor::fromHsl(100, 150, 120), false);
        const QPoint from = area == Area::Field ? w.inField(0.5, 0.5) : w.inStrip(0.5);

        QTest::mousePress(w.picker, Qt::LeftButton, {}, from);
        QTest::mouseMove(w.picker, to);
        QTest::mouseRelease(w.picker, Qt::LeftButton, {}, to);
        QCOMPARE(w.picker->hue(), hue);
        QCOMPARE(w.picker->saturation(), saturation);
        QCOMPARE(w.picker->luminance(), luminance);
        const QColor dragged = w.picker->selectedColor();
        // QColor::fromHsl() gives an invalid colour for values out of range, so this would catch a
        // drag that was not clamped before the colour was made.
        QVERIFY(dragged.isValid());
        QCOMPARE(dragged, QColor::fromHsl(hue, saturation, luminance).toRgb());

        // Moves after the release pick nothing.
        QTest::mouseMove(w.picker, from);
        // The press point has another colour than the end of the drag in each row, so a drag still
        // going on would show here.
        QCOMPARE(w.picker->selectedColor(), dragged);
    }

    void dragEmitsOncePerChangeOfColour() {
        Rig w; // white, so a press on the field's top-left pixel is no change
        QTest::mousePress(w.picker, Qt::LeftButton, {}, w.inField(0, 0));
        QCOMPARE(w.spy.count(), 0);
        // emitted is the running total after the step, not the signals of that step. Signals
        // follow the colour and not the marker: along the bottom row the saturation goes from 0 to
        // 255, but luminance 0 is black throughout, so the total stays at 1.
        const struct {
            double x, y;
            int emitted;
        } path[] = {
            {0, 1, 1},     // black
            {0.5, 1, 1},   // the whole bottom row is black
            {1, 1, 1},     // still black
            {1, 1, 1},     // no move
            {0, 0.5, 2},   // grey
            {0, 0.5, 2},   // no move
            {0.9, 0.5, 3}, // red
            {0.9, 0, 4},   // white again
        };
        for (const auto &step : path) {
            QTest::mouseMove(w.picker, w.inField(step.x, step.y));
            QCOMPARE(w.spy.count(), step.emitted);
            // last() needs at least one signal. The first step, to black, provides it, and the
            // count check above ends the test if it did not.
            QCOMPARE(w.spy.last().at(0).value<QColor>(), w.picker->selectedColor());
        }
        // The release is at the point of the last move, so it adds no signal.
        QTest::mouseRelease(w.picker, Qt::LeftButton, {}, w.inField(0.9, 0));
        QCOMPARE(w.spy.count(), 4);
        QCOMPARE(w.picker->selectedColor(), QColor(Qt::white));
    }

    // Each key acts on the area with the picker's keyboard focus (Space switches it) and emits
    // once when the colour changes; the ends of the ranges stop it.
    void keys_data() {
        QTest::addColumn<QColor>("start");
        QTest::addColumn<bool>("onStrip");
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<int>("hue");
        QTest::addColumn<int>("saturation");
        QTest::addColumn<int>("luminance");
        QTest::addColumn<int>("emitted");
        // Far enough from both ends of each range that even a step of 10 is not cut short: 200
        // becomes 190 or 210, and 128 becomes 118 or 138.
        const QColor mid = QColor::fromHsl(200, 128, 128);
        const Qt::KeyboardModifiers none, shift = Qt::ShiftModifier;
        // The three numbers after the modifiers are the hue, saturation and luminance expected
        // after the key, and the last is the number of signals.
        auto row = [&](const char *name, const QColor &start, bool onStrip, int key,
                       Qt::KeyboardModifiers modifiers, int h, int s, int l, int emitted) {
            QTest::newRow(name) << start << onStrip << key << modifiers << h << s << l << emitted;
        };
        row("field Left", mid, false, Qt::Key_Left, none, 200, 127, 128, 1);
        row("field Right", mid, false, Qt::Key_Right, none, 200, 129, 128, 1);
        row("field Up is lighter", mid, false, Qt::Key_Up, none, 200, 128, 129, 1);
        row("field Down is darker", mid, false, Qt::Key_Down, none, 200, 128, 127, 1);
        // Shift makes an arrow's step 10 instead of 1: 128 - 10 = 118.
        row("field Shift+Left", mid, false, Qt::Key_Left, shift, 200, 118, 128, 1);
        row("field Shift+Up", mid, false, Qt::Key_Up, shift, 200, 128, 138, 1);
        // The strip has one dimension, so Up and Right both raise the hue, and Down and Left both
        // lower it.
        row("strip Up", mid, true, Qt::Key_Up, none, 201, 128, 128, 1);
        row("strip Down", mid, true, Qt::Key_Down, none, 199, 128, 128, 1);
        row("strip Right", mid, true, Qt::Key_Right, none, 201, 128, 128, 1);
        row("strip Left", mid, true, Qt::Key_Left, none, 199, 128, 128, 1);
        row("strip Shift+Down", mid, true, Qt::Key_Down, shift, 190, 128, 128, 1);
        // Page Up, Page Down, plus and minus change the hue whichever area has the keys, by 10 and
        // by 1, so these rows start from both areas.
        row("Page Up", mid, false, Qt::Key_PageUp, none, 210, 128, 128, 1);
        row("Page Down on the strip", mid, true, Qt::Key_PageDown, none, 190, 128, 128, 1);
        row("plus", mid, false, Qt::Key_Plus, none, 201, 128, 128, 1);
        row("minus", mid, true, Qt::Key_Minus, none, 199, 128, 128, 1);
        row("Ctrl+Right is not ours", mid, false, Qt::Key_Right, Qt::ControlModifier, 200, 128, 128,
            0);
        // Space changes where the next keys go, not the colour, so it must not emit.
        row("Space alone", mid, false, Qt::Key_Space, none, 200, 128, 128, 0);
        // The ends of the ranges, and moves that keep the colour.
        const QColor full = QColor::fromHsl(0, 255, 100);
        // 255 + 10 is cut to 255, which leaves the colour as it was, so there is no signal.
        row("saturation at 255", full, false, Qt::Key_Right, shift, 0, 255, 100, 0);
        row("hue at 0", full, true, Qt::Key_Down, none, 0, 255, 100, 0);
        // The hue stops at its ends and does not go round: 359 + 10 stays 359 and does not become
        // 9.
        row("hue at 359", QColor::fromHsl(359, 50, 50), false, Qt::Key_PageUp, none, 359, 50, 50,
            0);
        row("luminance at 0", QColor(Qt::black), false, Qt::Key_Down, none, 0, 0, 0, 0);
        row("luminance at 255", QColor(Qt::white), false, Qt::Key_Up, none, 0, 0, 255, 0);
        // The saturation does move, from 0 to 1, but at luminance 255 the colour is still white.
        // The values change without a signal.
        row("saturation of white", QColor(Qt::white), false, Qt::Key_Right, none, 0, 1, 255, 0);
        // A grey has no hue to set, so the picker still has the 0 it began with, and Page Up takes
        // it to 10. With saturation 0 the colour stays the same grey.
        row("hue of a grey", QColor(90, 90, 90), false, Qt::Key_PageUp, none, 10, 0, 90, 0);
    }
    void keys() {
        QFETCH(QColor, start);
        QFETCH(bool, onStrip);
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(int, hue);
        QFETCH(int, saturation);
        QFETCH(int, luminance);
        QFETCH(int, emitted);
        Rig w;
        w.start(start, onStrip);
        const QColor before = w.picker->selectedColor();

        QTest::keyClick(w.picker, Qt::Key(key), modifiers);
        QCOMPARE(w.picker->hue(), hue);
        QCOMPARE(w.picker->saturation(), saturation);
        QCOMPARE(w.picker->luminance(), luminance);
        QCOMPARE(w.spy.count(), emitted);
        if (emitted) {
            QCOMPARE(w.picker->selectedColor(),
                     QColor::fromHsl(hue, saturation, luminance).toRgb());
            QCOMPARE(w.spy.at(0).at(0).value<QColor>(), w.picker->selectedColor());
        } else {
            // Compared with the colour read before the key, not with one rebuilt from the HSL
            // values, since a colour that was set is kept exactly while whole HSL numbers may only
            // come near it.
            QCOMPARE(w.picker->selectedColor(), before);
        }
    }

    void tabMovesTheFocusOnAndShowsIt_data() {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("forward");
        QTest::newRow("Tab") << Qt::KeyboardModifiers() << true;
        // The modifier is wrapped because the value streamed in must have the exact type of the
        // column; the bare enum value has another type.
        QTest::newRow("Shift+Tab") << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    }
    void tabMovesTheFocusOnAndShowsIt() {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, forward);
        Rig w;
        // hasFocus() is true only in the active window, and the window system may activate it some
        // time after show(). The focus is set again once that has happened.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        w.picker->setFocus();
        QVERIFY(w.picker->hasFocus());
        const QImage focused = w.picker->grab().toImage();

        QTest::keyClick(w.picker, Qt::Key_Tab, modifiers);
        QVERIFY((forward ? w.after : w.before)->hasFocus());
        QCOMPARE(w.spy.count(), 0);
        // No signal came, so the colour is the same in both pictures and the difference comes from
        // how the picker draws its focus.
        QVERIFY(w.picker->grab().toImage() != focused);
    }

    // The colour given comes back exactly, once, and the markers go to it.
    void setSelectedColorKeepsTheColour_data() {
        QTest::addColumn<QColor>("color");
        QTest::newRow("dark blue") << QColor(12, 34, 56);
        QTest::newRow("nearly black") << QColor(1, 2, 3);
        QTest::newRow("pure red") << QColor(255, 0, 0);
        QTest::newRow("pale yellow") << QColor(250, 251, 200);
        QTest::newRow("grey") << QColor(77, 77, 77);
        QTest::newRow("black") << QColor(Qt::black);
    }
    void setSelectedColorKeepsTheColour() {
        QFETCH(QColor, color);
        Rig w;
        w.picker->setSelectedColor(color);
        QCOMPARE(w.picker->selectedColor(), color);
        // One signal is right because no row is white, the colour a new picker already has.
        QCOMPARE(w.spy.count(), 1);
        QCOMPARE(w.spy.at(0).at(0).value<QColor>(), color);
        // Hue, saturation and luminance are whole numbers and cannot express every RGB colour, so
        // the markers may be off by up to 2 per channel. For (250, 251, 200) the luminance is (251
        // + 200) / 2 = 225.5, which has to be rounded.
        const QColor marked =
            QColor::fromHsl(w.picker->hue(), w.picker->saturation(), w.picker->luminance());
        QVERIFY2(qAbs(marked.red() - color.red()) <= 2 &&
                     qAbs(marked.green() - color.green()) <= 2 &&
                     qAbs(marked.blue() - color.blue()) <= 2,
                 qPrintable(marked.name()));

        // The same colour again is no change, so the count below stays at 1.
        w.picker->setSelectedColor(QColor(color.rgb()));
        w.picker->setSelectedColor(QColor()); // not a colour: ignored
        QCOMPARE(w.spy.count(), 1);
        QCOMPARE(w.picker->selectedColor(), color);
    }

    void aGreyKeepsTheHue() {
        Rig w;
        w.picker->setSelectedColor(QColor(0, 200, 0));
        QCOMPARE(w.picker->hue(), 120);
        // QColor gives no usable hue for a grey, so the picker has to hold on to the last one, or
        // the field would change its colours whenever a grey was set.
        w.picker->setSelectedColor(QColor(128, 128, 128));
        QCOMPARE(w.picker->hue(), 120);
        QCOMPARE(w.picker->saturation(), 0);

        // The right edge at half height has full saturation and a middle luminance, so the kept
        // hue shows in the pick. At the top or bottom the result would be white or black, with no
        // hue to check.
        QTest::mouseClick(w.picker, Qt::LeftButton, {}, w.inField(1, 0.5));
        QCOMPARE(w.picker->selectedColor().hslHue(), 120);
    }

    // The hints show the values under the pointer, the ones a click there picks.
    void hints_data() {
        QTest::addColumn<Area>("area");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<QString>("expected"); // empty: as a click there picks
        QTest::newRow("field top-left")
            << Area::Field << 0.0 << 0.0 << QStringLiteral("S: 0 L: 255\nHex: FFFFFF");
        // Written out in full, so that these rows would catch an error shared by the hint and the
        // click, which comparing the two cannot do.
        QTest::newRow("field bottom-right")
            << Area::Field << 1.0 << 1.0 << QStringLiteral("S: 255 L: 0\nHex: 000000");
        QTest::newRow("field middle") << Area::Field << 0.6 << 0.4 << QString();
        QTest::newRow("field lower right") << Area::Field << 0.9 << 0.8 << QString();
        QTest::newRow("strip top") << Area::Strip << 0.5 << 0.0 << QStringLiteral("Hue: 359");
        QTest::newRow("strip bottom") << Area::Strip << 0.5 << 1.0 << QStringLiteral("Hue: 0");
        QTest::newRow("strip middle") << Area::Strip << 0.5 << 0.3 << QString();
    }
    void hints() {
        QFETCH(Area, area);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(QString, expected);
        Rig w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        w.start(QColor::fromHsl(300, 200, 100), false);
        const QPoint p = area == Area::Field ? w.inField(x, y) : w.inStrip(y);
        // Taken before the click, while the picker still has saturation 200 and luminance 100, so
        // the hint has to come from the pointer's position and not from the selected colour.
        const QString hint = w.hintAt(p);

        QTest::mouseClick(w.picker, Qt::LeftButton, {}, p);
        // Builds the text the hint should have had from what the click picked. name() gives the
        // form #rrggbb, so mid(1) drops the # and toUpper() matches the hint's capitals.
        const QString picked = area == Area::Field
                                   ? QStringLiteral("S: %1 L: %2\nHex: %3")
                                         .arg(w.picker->saturation())
                                         .arg(w.picker->luminance())
                                         .arg(w.picker->selectedColor().name().mid(1).toUpper())
                                   : QStringLiteral("Hue: %1").arg(w.picker->hue());
        QCOMPARE(hint, picked);
        if (!expected.isEmpty())
            QCOMPARE(hint, expected);
    }

    // The point is in the gap between the field and the strip, and hintAt() returns an empty
    // string when no tip is visible.
    void noHintBesideTheAreas() {
        Rig w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.hintAt(QPoint(160, 60)), QString());
    }

    // A repaint draws the cached images; a new hue rebuilds the field's, a new size both.
    void imagesAreRebuiltOnlyForANewHueOrSize() {
        Rig w;
        SLHColorPicker *picker = w.picker;
        // Paints once first, so that both images exist before their sizes and keys are taken.
        picker->grab();
        QCOMPARE(picker->fieldImage().size(), picker->fieldRect().size());
        QCOMPARE(picker->hueStripImage().size(), picker->hueStripRect().size());
        // cacheKey() identifies the contents of a QImage: an unchanged key means the same image
        // was drawn again, and a new one that it was rebuilt.
        const qint64 field = picker->fieldImage().cacheKey();
        const qint64 strip = picker->hueStripImage().cacheKey();

        picker->grab();
        QTest::mouseClick(picker, Qt::LeftButton, {}, w.inField(0.5, 0.5)); // same hue
        picker->grab();
        QCOMPARE(picker->fieldImage().cacheKey(), field);
        QCOMPARE(picker->hueStripImage().cacheKey(), strip);

        // Raises the hue by 10. The field shows one hue at all its saturations and luminances, so
        // it must be rebuilt; the strip shows the whole range of hues and stays valid.
        QTest::keyClick(picker, Qt::Key_PageUp);
        picker->grab();
        const qint64 newHue = picker->fieldImage().cacheKey();
        QVERIFY(newHue != field);
        QCOMPARE(picker->hueStripImage().cacheKey(), strip);

        picker->resize(240, 200);
        picker->grab();
        // Compared with the key taken after the hue change, not with the first one, which already
        // differs and would let this pass without a rebuild for the size.
        QVERIFY(picker->fieldImage().cacheKey() != newHue);
        QVERIFY(picker->hueStripImage().cacheKey() != strip);
        QCOMPARE(picker->fieldImage().size(), picker->fieldRect().size());
        QCOMPARE(picker->hueStripImage().size(), picker->hueStripRect().size());
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it, as below, for the test slots to be found.
QTEST_MAIN(TestColorPicker)
#include "test_color_picker.moc"
