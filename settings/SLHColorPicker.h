#pragma once

#include <QColor>
#include <QWidget>

// Saturation-luminance-hue colour picker: its selected colour is the stimulus colour.
class SLHColorPicker : public QWidget {
    Q_OBJECT

public:
    explicit SLHColorPicker(QWidget *parent = nullptr);

    QColor selectedColor() const { return m_selectedColor; }
    // Emits colorChanged when the colour differs from the current one.
    void setSelectedColor(const QColor &color);

Q_SIGNALS:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_selectedColor = Qt::white;
};
