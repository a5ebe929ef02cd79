// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

// Saturation-luminance-hue colour picker: its selected colour is the stimulus colour.
//
// Look: on the left the field, saturation 0..255 from left to right and luminance 255..0 from top
// to bottom, all in the current hue; on the right the hue strip, hue 359 at the top down to 0 at
// the bottom, and under it a swatch of the selected colour. The field's marker is a ring around
// the chosen point, the strip's a bar across it. While the picker has the keyboard focus, the area
// that takes the arrow keys (the active area) wears a frame in the highlight colour.
//
// Colour model: hue 0..359, saturation and luminance 0..255 as in QColor::fromHsl. At start the
// luminance is 255 (white). A picked colour is QColor::fromHsl(hue, saturation, luminance) in RGB.
// setSelectedColor keeps the colour it is given exactly and moves the markers to it; a grey has no
// hue of its own, so the hue stays where it was. Two colours count as the same when their RGB and
// alpha values are equal; colorChanged is emitted once for every change to another colour, and a
// marker move that gives the same colour (the hue of a grey, say) emits nothing.
//
// Mouse: a left press in an area picks the value under the pointer and makes that area the active
// one; dragging keeps picking in that area, clamped to its edges, wherever the pointer goes.
//
// Keyboard (a step is 1, or 10 with Shift; values stop at the ends of their ranges):
//   field:        Left/Right saturation down/up, Up/Down luminance up/down
//   hue strip:    Up/Right hue up, Down/Left hue down
//   either area:  + and - hue up/down by 1, Page Up/Page Down hue up/down by 10,
//                 Space makes the other area the active one
// Tab and Backtab move the focus on as usual; keys with Ctrl, Alt or Meta are left to others.
//
// Hints under the pointer: "Hue: %h" on the strip and "S: %s L: %l" and "Hex: %hex" on two lines
// on the field, %hex being the RGB colour as six upper-case hexadecimal digits (such as 0C2238).
//
// The strip and the field are drawn into cached images; the field's is built again only when the
// hue or the size changes, the strip's only when the size does.
class SLHColorPicker : public QWidget {
    Q_OBJECT

public:
    explicit SLHColorPicker(QWidget *parent = nullptr);

    QColor selectedColor() const { return m_selectedColor; }
    // Emits colorChanged when the colour differs from the current one; an invalid colour is
    // ignored.
    void setSelectedColor(const QColor &color);

    // The marker positions.
    int hue() const { return m_hue; }
    int saturation() const { return m_saturation; }
    int luminance() const { return m_luminance; }

    // The areas' pixels, in widget coordinates (without their frames).
    QRect fieldRect() const;
    QRect hueStripRect() const;
    // Their cached images, the size of the areas; built when first painted.
    const QImage &fieldImage() const { return m_fieldImage; }
    const QImage &hueStripImage() const { return m_hueStripImage; }

    QSize sizeHint() const override { return {185, 163}; }
    QSize minimumSizeHint() const override { return {60, 50}; }

Q_SIGNALS:
    void colorChanged(const QColor &color);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    enum class Area { None, Field, HueStrip };

    QRect swatchRect() const;
    Area areaAt(QPoint pos) const;
    void pick(Area area, QPoint pos);
    void setHsl(int hue, int saturation, int luminance);
    void setActiveArea(Area area);
    QString hintAt(QPoint pos) const;
    void updateImages();
    void updateAccessibleDescription();

    QColor m_selectedColor = Qt::white;
    int m_hue = 0;
    int m_saturation = 0;
    int m_luminance = 255;
    Area m_activeArea = Area::Field;
    Area m_dragArea = Area::None;

    QImage m_fieldImage;
    int m_fieldImageHue = -1;
    QImage m_hueStripImage;
};
