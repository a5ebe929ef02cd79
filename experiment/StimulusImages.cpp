#include "experiment/StimulusImages.h"

#include <QPainter>

// QPainter's antialiased coordinates put pixel (x, y) on the square (x, y)..(x + 1, y + 1), so
// a shape filled over QRectF(x1, y1, x2 - x1, y2 - y1) has its outer edge on the border of the
// pixel box x1..x2-1, y1..y2-1. We fill without a pen: a 1-pixel pen centred on that edge would
// reach half a pixel beyond the box, and its rim blended over the fill's rim would no longer be
// in proportion to coverage.

static QImage transparentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

static void beginSolid(QPainter &painter, const QColor &color) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // fromRgb(QRgb) drops the alpha: pen and brush always draw fully opaque.
    painter.setBrush(QColor::fromRgb(color.rgb()));
}

QImage stimulusDisc(const QColor &color) {
    QImage disc = transparentImage(stimulusDiscSize, stimulusDiscSize);
    redrawStimulusDisc(disc, color);
    return disc;
}

void redrawStimulusDisc(QImage &disc, const QColor &color) {
    // Drawing over the old disc would blend the new colour into the old rim's partial alpha and
    // leave a ring of the earlier colour at the edge.
    disc.fill(Qt::transparent);
    QPainter painter(&disc);
    beginSolid(painter, color);
    painter.drawEllipse(QRectF(disc.rect()));
}

QImage fixationPoint() {
    QImage dot = transparentImage(fixationPointSize, fixationPointSize);
    QPainter painter(&dot);
    beginSolid(painter, Qt::white);
    painter.drawEllipse(QRectF(dot.rect()));
    return dot;
}

QImage virtualButton(int width, int height) {
    QImage button = transparentImage(width, height);
    QPainter painter(&button);
    beginSolid(painter, Qt::white);
    const int half = width / 2;
    painter.drawEllipse(QRectF(0, 0, width, width));
    painter.drawEllipse(QRectF(0, height - width, width, width));
    // The band runs between the caps' centres with edges on pixel borders, so its sides stay
    // sharp; the caps' rims overlap only inside it, where it paints everything opaque.
    painter.drawRect(QRectF(0, half, width, height - 2 * half));
    return button;
}
