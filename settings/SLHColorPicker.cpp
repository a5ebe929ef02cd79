/*
 * Fills the whole widget with the selected colour; setting a different one schedules a repaint,
 * then tells listeners.
 */
#include "settings/SLHColorPicker.h"

#include <QPainter>

SLHColorPicker::SLHColorPicker(QWidget *parent) : QWidget(parent) { setFocusPolicy(Qt::StrongFocus); }

void SLHColorPicker::setSelectedColor(const QColor &color) {
    // An equal colour ends here, so a listener that sets it back starts no loop.
    if (color == m_selectedColor)
        return;
    m_selectedColor = color;
    update();
    Q_EMIT colorChanged(m_selectedColor);
}

void SLHColorPicker::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), m_selectedColor);
}
