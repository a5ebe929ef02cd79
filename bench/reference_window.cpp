// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// A bare Qt window that only timestamps its own mouse events: the floor against which the timing
// benchmark (run_timing.py) compares Quillon on the same display, with the same injected input.
//
// Each press (the second press of a double click included) and each release is stamped with
// std::chrono::steady_clock the moment its handler is entered. When the window is closed, one line
// per event goes to standard output, in the order they came:
//
//   <press|release> <left|right|other> <steady_clock nanoseconds>
//
// It also serves as the bare window that the program's start-up time and memory are compared with.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

struct Stamp {
    bool press;
    Qt::MouseButton button;
    std::int64_t ns;
};

class ReferenceWindow final : public QWidget {
public:
    ReferenceWindow() {
        setWindowTitle(QStringLiteral("Quillon reference window"));
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        setPalette(black);
        setAutoFillBackground(true);
        m_stamps.reserve(1 << 16);
    }

    void print() const {
        for (const Stamp &stamp : m_stamps) {
            const char *button = stamp.button == Qt::LeftButton    ? "left"
                                 : stamp.button == Qt::RightButton ? "right"
                                                                   : "other";
            std::printf("%s %s %lld\n", stamp.press ? "press" : "release", button,
                        static_cast<long long>(stamp.ns));
        }
        std::fflush(stdout);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { stamp(true, event); }
    void mouseDoubleClickEvent(QMouseEvent *event) override { stamp(true, event); }
    void mouseReleaseEvent(QMouseEvent *event) override { stamp(false, event); }

private:
    void stamp(bool press, QMouseEvent *event) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        m_stamps.push_back({press, event->button(),
                            std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()});
        event->accept();
    }

    std::vector<Stamp> m_stamps;
};

} // namespace

int main(int argc, char *argv[]) {
    QApplication application(argc, argv);
    ReferenceWindow window;
    window.showMaximized();
    const int code = QApplication::exec();
    window.print();
    return code;
}
