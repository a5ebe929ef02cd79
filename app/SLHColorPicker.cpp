// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/SLHColorPicker.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// Lets the user choose a colour by hue, saturation and luminance, from a two-dimensional field and
// a hue strip, with mouse or keys. Mouse positions pass through pick() and key steps go directly
// to setHsl(), which clamps, stores, repaints and signals; setSelectedColor() brings in a colour
// from outside. The HSL numbers place the markers, while m_selectedColor is the colour given out;
// both are kept because different HSL values can mean the same RGB colour. Painting, hit tests and
// hints share the same rectangles and conversions, so what is drawn at a pixel is what a click
// there picks.
constexpr int maxHue = 359;
constexpr int maxSaturation = 255;
constexpr int maxLuminance = 255;

// Pixels between the widget's edge and the areas' frames: room for the focus frame and for the
// hue marker, which reaches past the strip.
constexpr int margin = 5;
// Between the field and the right-hand column.
constexpr int columnGap = 6;
// Width of the right-hand column (hue strip and swatch) with its frames; the swatch is square.
constexpr int columnWidth = 18;
// Between the hue strip and the swatch.
constexpr int swatchGap = 4;
constexpr int frameWidth = 1;
constexpr int focusFrameWidth = 2;

constexpr int smallStep = 1;
constexpr int bigStep = 10;

// A value 0..max spread over the pixels 0..length-1 of an area, the first pixel holding 0.
int valueAt(int offset, int length, int max) {
    // Guards the division below: a length of 1 would divide by zero.
    if (length < 2)
        return 0;
    // A drag that leaves the area keeps giving the value at the nearest edge.
    const int clamped = std::clamp(offset, 0, length - 1);
    // The last pixel holds exactly max. With 101 pixels and max 255, offset 50 gives 127.5, which
    // rounds to 128.
    return static_cast<int>(std::lround(double(clamped) * max / (length - 1)));
}

// The inverse of valueAt(), as near as the pixels allow: with 101 pixels and max 255, value 128
// lands on offset 50, but value 1 shares offset 0 with value 0. The length must be at least 1, so
// painting asks for markers only in areas that are not empty.
int offsetOf(int value, int length, int max) {
    return static_cast<int>(std::lround(double(value) * (length - 1) / max));
}

// The field runs from light at the top to dark at the bottom, the strip from hue 359 at the top.
int saturationAt(int x, const QRect &field) {
    return valueAt(x - field.left(), field.width(), maxSaturation);
}
int luminanceAt(int y, const QRect &field) {
    return maxLuminance - valueAt(y - field.top(), field.height(), maxLuminance);
}
int hueAt(int y, const QRect &strip) {
    // In a strip 360 pixels high each row is one hue: ten rows below the top is 349.
    return maxHue - valueAt(y - strip.top(), strip.height(), maxHue);
}

QPoint fieldPoint(int saturation, int luminance, const QRect &field) {
    return {field.left() + offsetOf(saturation, field.width(), maxSaturation),
            field.top() + offsetOf(maxLuminance - luminance, field.height(), maxLuminance)};
}
int hueRow(int hue, const QRect &strip) {
    return strip.top() + offsetOf(maxHue - hue, strip.height(), maxHue);
}

QString hexText(const QColor &color) {
    // rgb() carries alpha in its top byte; the mask drops it, leaving six digits padded with
    // zeros, such as 0080FF for red 0, green 128, blue 255.
    return QStringLiteral("%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0')).toUpper();
}

// A one-pixel outline along the inside of rect.
void outline(QPainter &painter, const QRect &rect, const QColor &color) {
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), color);
    painter.fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), color);
    painter.fillRect(QRect(rect.right(), rect.top(), 1, rect.height()), color);
}

// Frames lie outside the area they surround, so area rectangles hold nothing but value pixels.
QRect frameOf(const QRect &area) {
    return area.adjusted(-frameWidth, -frameWidth, frameWidth, frameWidth);
}

} // namespace

SLHColorPicker::SLHColorPicker(QWidget *parent) : QWidget(parent) {
    // Focus by click as well as by Tab, so the keys work right after a press.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Stimulus color"));
    updateAccessibleDescription();
}

// Takes a colour from outside. An invalid colour, or one equal at 16 bits per channel, changes
// nothing and emits nothing, which also ends a loop between two objects that pass the colour to
// each other.
void SLHColorPicker::setSelectedColor(const QColor &color) {
    if (!color.isValid() || color.rgba64() == m_selectedColor.rgba64())
        return;
    const QColor hsl = color.toHsl();
    // Greys, black and white have no hue and report -1; the hue already chosen stays, so the field
    // keeps its tint.
    if (hsl.hslHue() >= 0)
        m_hue = hsl.hslHue();
    m_saturation = hsl.hslSaturation();
    m_luminance = hsl.lightness();
    // The colour is stored as given, not rebuilt from the whole HSL numbers, which could round it.
    m_selectedColor = color;
    updateAccessibleDescription();
    update();
    Q_EMIT colorChanged(m_selectedColor);
}

// What remains left of the column. In a widget 200 by 150 the field starts at 6, 6 and is 164 by
// 138; its frame ends at x 170, and the column starts at 177 after the gap of 6.
QRect SLHColorPicker::fieldRect() const {
    const int inset = margin + frameWidth;
    return {inset, inset, width() - 2 * inset - columnGap - columnWidth, height() - 2 * inset};
}

// Fills the column from the top margin down to the gap above the swatch. At height 150 the
// swatch's frame starts at y 127 and the strip's frame covers 5 to 122, leaving four rows between.
QRect SLHColorPicker::hueStripRect() const {
    const QRect frame(width() - margin - columnWidth, margin, columnWidth,
                      swatchRect().top() - frameWidth - swatchGap - margin);
    return frame.adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
}

QRect SLHColorPicker::swatchRect() const {
    const QRect frame(width() - margin - columnWidth, height() - margin - columnWidth, columnWidth,
                      columnWidth);
    return frame.adjusted(frameWidth, frameWidth, -frameWidth, -frameWidth);
}

// The swatch is not tested, so a press on it counts as outside. Frame pixels lie one step beyond
// the values, and valueAt() clamps them to the edge value.
SLHColorPicker::Area SLHColorPicker::areaAt(QPoint pos) const {
    // The frames belong to their areas, so the edge values are easy to hit.
    if (frameOf(fieldRect()).contains(pos))
        return Area::Field;
    if (frameOf(hueStripRect()).contains(pos))
        return Area::HueStrip;
    return Area::None;
}

void SLHColorPicker::pick(Area area, QPoint pos) {
    if (area == Area::Field) {
        const QRect field = fieldRect();
        setHsl(m_hue, saturationAt(pos.x(), field), luminanceAt(pos.y(), field));
    } else if (area == Area::HueStrip) {
        setHsl(hueAt(pos.y(), hueStripRect()), m_saturation, m_luminance);
    }
}

// The one way in for mouse and keys. Callers may pass sums out of range, as they are clamped
// before the comparison; a step against a limit therefore ends here without a signal.
void SLHColorPicker::setHsl(int hue, int saturation, int luminance) {
    hue = std::clamp(hue, 0, maxHue);
    saturation = std::clamp(saturation, 0, maxSaturation);
    luminance = std::clamp(luminance, 0, maxLuminance);
    if (hue == m_hue && saturation == m_saturation && luminance == m_luminance)
        return;
    // The numbers are kept as chosen, not read back from the colour: dragging down to black and up
    // again keeps hue and saturation.
    m_hue = hue;
    m_saturation = saturation;
    m_luminance = luminance;
    const QColor color = QColor::fromHsl(hue, saturation, luminance).toRgb();
    // At luminance 0 a move from hue 10 to hue 200 is still black: the marker and description
    // change, but no signal goes out.
    const bool changed = color.rgba64() != m_selectedColor.rgba64();
    if (changed)
        m_selectedColor = color;
    // After the colour: the description names the colour now selected, not the one before.
    updateAccessibleDescription();
    update();
    // Emitted last, so a slot that reads or sets the colour finds the new state complete.
    if (changed)
        Q_EMIT colorChanged(m_selectedColor);
}

void SLHColorPicker::setActiveArea(Area area) {
    if (area == m_activeArea)
        return;
    m_activeArea = area;
    update();
}

void SLHColorPicker::mousePressEvent(QMouseEvent *event) {
    const Area area =
        event->button() == Qt::LeftButton ? areaAt(event->position().toPoint()) : Area::None;
    // Other buttons, and presses outside both areas, go to the base class, which lets the parent
    // have them.
    if (area == Area::None) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The area pressed owns the drag until release, even when the pointer crosses into the other
    // one.
    m_dragArea = area;
    setActiveArea(area);
    pick(area, event->position().toPoint());
}

void SLHColorPicker::mouseMoveEvent(QMouseEvent *event) {
    if (m_dragArea == Area::None) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    pick(m_dragArea, event->position().toPoint());
}

void SLHColorPicker::mouseReleaseEvent(QMouseEvent *event) {
    // Releasing another button during a drag does not end it.
    if (event->button() != Qt::LeftButton || m_dragArea == Area::None) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pick(m_dragArea, event->position().toPoint());
    m_dragArea = Area::None;
}

void SLHColorPicker::keyPressEvent(QKeyEvent *event) {
    // Arrows on the keypad carry this modifier and should act like the others.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Combinations with Ctrl, Alt or Meta are left to the base class.
    if (modifiers & ~Qt::ShiftModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int step = modifiers & Qt::ShiftModifier ? bigStep : smallStep;
    // With any active area other than the field, all four arrows change the hue.
    const bool field = m_activeArea == Area::Field;
    int hue = 0, saturation = 0, luminance = 0; // the changes
    switch (event->key()) {
    case Qt::Key_Left:
        (field ? saturation : hue) = -step;
        break;
    case Qt::Key_Right:
        (field ? saturation : hue) = step;
        break;
    case Qt::Key_Up:
        (field ? luminance : hue) = step;
        break;
    case Qt::Key_Down:
        (field ? luminance : hue) = -step;
        break;
    // Plus and minus ignore the Shift step, since typing plus needs Shift on many keyboards; they
    // move the hue by 1 whichever area is active.
    case Qt::Key_Plus:
        hue = smallStep;
        break;
    case Qt::Key_Minus:
        hue = -smallStep;
        break;
    case Qt::Key_PageUp:
        hue = bigStep;
        break;
    case Qt::Key_PageDown:
        hue = -bigStep;
        break;
    case Qt::Key_Space:
        setActiveArea(field ? Area::HueStrip : Area::Field);
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Hue stops at its ends and does not wrap: 355 plus 10 gives 359.
    setHsl(m_hue + hue, m_saturation + saturation, m_luminance + luminance);
}

// Uses the conversions pick() uses, so the hint names what a click at pos would choose. Outside
// both areas it is empty, which event() takes as the sign to hide the tooltip.
QString SLHColorPicker::hintAt(QPoint pos) const {
    switch (areaAt(pos)) {
    case Area::Field: {
        const QRect field = fieldRect();
        const int saturation = saturationAt(pos.x(), field);
        const int luminance = luminanceAt(pos.y(), field);
        // %hex is filled first, as it begins with the hue hint's %h.
        return QStringLiteral("S: %s L: %l\nHex: %hex")
            .replace(QStringLiteral("%hex"), hexText(QColor::fromHsl(m_hue, saturation, luminance)))
            .replace(QStringLiteral("%s"), QString::number(saturation))
            .replace(QStringLiteral("%l"), QString::number(luminance));
    }
    case Area::HueStrip:
        return QStringLiteral("Hue: %h").replace(QStringLiteral("%h"),
                                                 QString::number(hueAt(pos.y(), hueStripRect())));
    case Area::None:
        break;
    }
    return {};
}

bool SLHColorPicker::event(QEvent *event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    const QString hint = hintAt(help->pos());
    if (hint.isEmpty()) {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer the tooltip request to the parent widget.
        event->ignore();
    } else {
        // Tied to the pixel under the pointer, so a move shows the values of the new place.
        QToolTip::showText(help->globalPos(), hint, this, QRect(help->pos(), QSize(1, 1)));
    }
    return true;
}

// Rebuilds the cached images only when what they depend on has changed: size and hue for the
// field, size alone for the strip. Moving within the field thus recomputes no pixels.
void SLHColorPicker::updateImages() {
    const QRect field = fieldRect();
    if (field.isEmpty()) {
        // A null image draws nothing, so painting needs no check of its own.
        m_fieldImage = QImage();
    } else if (m_fieldImage.size() != field.size() || m_fieldImageHue != m_hue) {
        m_fieldImage = QImage(field.size(), QImage::Format_RGB32);
        m_fieldImageHue = m_hue;
        for (int y = 0; y < field.height(); ++y) {
            const int luminance = luminanceAt(field.top() + y, field);
            // In Format_RGB32 a scan line is an array of QRgb, one per pixel, so it can be written
            // directly.
            auto *line = reinterpret_cast<QRgb *>(m_fieldImage.scanLine(y));
            for (int x = 0; x < field.width(); ++x)
                line[x] =
                    QColor::fromHsl(m_hue, saturationAt(field.left() + x, field), luminance).rgb();
        }
    }

    const QRect strip = hueStripRect();
    if (strip.isEmpty()) {
        m_hueStripImage = QImage();
    } else if (m_hueStripImage.size() != strip.size()) {
        m_hueStripImage = QImage(strip.size(), QImage::Format_RGB32);
        for (int y = 0; y < strip.height(); ++y) {
            // One colour serves the whole row. Full saturation at middle luminance keeps the hues
            // recognisable however dark or grey the selection is.
            const QRgb color =
                QColor::fromHsl(hueAt(strip.top() + y, strip), maxSaturation, 128).rgb();
            auto *line = reinterpret_cast<QRgb *>(m_hueStripImage.scanLine(y));
            std::fill(line, line + strip.width(), color);
        }
    }
}

void SLHColorPicker::paintEvent(QPaintEvent *) {
    // Must come before the images are drawn, as a resize or a new hue makes the cached ones stale.
    updateImages();
    QPainter painter(this);
    const QColor frameColor = palette().color(QPalette::Dark);
    const QRect field = fieldRect();
    const QRect strip = hueStripRect();
    const QRect swatch = swatchRect();

    if (hasFocus() && m_activeArea != Area::None) {
        const QRect active = frameOf(m_activeArea == Area::Field ? field : strip);
        // A filled rectangle, not an outline: the frame and image painted over it leave a ring two
        // pixels wide. The frames below work the same way, so this order matters.
        painter.fillRect(
            active.adjusted(-focusFrameWidth, -focusFrameWidth, focusFrameWidth, focusFrameWidth),
            palette().color(QPalette::Highlight));
    }
    for (const QRect &area : {field, strip, swatch})
        if (!area.isEmpty())
            painter.fillRect(frameOf(area), frameColor);

    // When disabled, the images and swatch blend with the dark frame fill beneath them; the
    // markers are drawn at full strength again.
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.drawImage(field.topLeft(), m_fieldImage);
    painter.drawImage(strip.topLeft(), m_hueStripImage);
    if (!swatch.isEmpty())
        painter.fillRect(swatch, m_selectedColor);
    painter.setOpacity(1.0);

    // Hue marker: a bar across the strip reaching two pixels past it on either side, black
    // outside and white inside, leaving the marked row itself uncovered.
    if (!strip.isEmpty()) {
        const int row = hueRow(m_hue, strip);
        // Three pixels to the side: one over the frame and two beyond it. The height of 5 puts
        // black two rows from the marked row and white one row from it.
        const QRect bar(strip.left() - 3, row - 2, strip.width() + 6, 5);
        outline(painter, bar, Qt::black);
        outline(painter, bar.adjusted(1, 1, -1, -1), Qt::white);
    }

    // Field marker: a white ring between two black ones, around the chosen point.
    if (!field.isEmpty()) {
        // Half a pixel moves the centre from the pixel's corner to its middle.
        const QPointF centre =
            QPointF(fieldPoint(m_saturation, m_luminance, field)) + QPointF(0.5, 0.5);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // Both circles have radius 4.5: the black pen covers radii 3 to 6, then white covers 4 to
        // 5, leaving a black ring on either side.
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(centre, 4.5, 4.5);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(centre, 4.5, 4.5);
    }
}

// Reads both the HSL numbers and the selected colour, so callers update these first.
void SLHColorPicker::updateAccessibleDescription() {
    setAccessibleDescription(QStringLiteral("Hue %1, saturation %2, luminance %3, color %4")
                                 .arg(m_hue)
                                 .arg(m_saturation)
                                 .arg(m_luminance)
                                 .arg(hexText(m_selectedColor)));
}
