// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// How long the trial engine's own work takes for a left press, a left release and a right press:
// once for the engine alone (no widgets, no painting) and once through the real window on the
// offscreen platform (caption, repaint, table row and the row's synced write to its series file
// included). Then the synced write alone. Prints median, p99 and max. Settings and results go to
// a temporary folder.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_trial_engine [trials]

#include "app/TMainForm.h"
#include "experiment/StateRecord.h"
#include "experiment/TrialEngine.h"
#include "experiment/TrialView.h"
#include "results/SeriesRecorder.h"

#include <QApplication>
#include <QFrame>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Micros = std::chrono::duration<double, std::micro>;

class NullView final : public TrialView {
public:
    bool isArmed() const override { return true; }
    void setArmed(bool) override {}
    void setStimulusVisible(bool) override {}
    void setInstructions(const QString &text) override { caption = text; }
    void repaintInstructions() override {}
    void processPendingEvents() override {}
    void writeResultRow(const RecordedMeasurement &row) override {
        last = QString::number(row.number) + row.stimulusText + row.secondButtonText;
    }
    void seriesCompleted() override {}
    bool autoViewDataTable() const override { return false; }
    void showDataPage() override {}

    QString caption;
    QString last;
};

struct Samples {
    std::vector<double> leftPress, leftRelease, rightPress;
};

double timed(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return Micros(std::chrono::steady_clock::now() - start).count();
}

void report(const char *what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
    std::printf("  %-13s median %8.2f us   p99 %8.2f us   max %8.2f us\n", what, at(0.5), at(0.99),
                samples.back());
}

void reportAll(const char *title, const Samples &s) {
    std::printf("%s (%zu trials)\n", title, s.leftPress.size());
    report("left press", s.leftPress);
    report("left release", s.leftRelease);
    report("right press", s.rightPress);
}

// Delay bounds of 0 make the next tick the onset, so each trial is press, tick, release, press.
void prepare(StateRecord &state) {
    state.delay_for_stimulus_showup_start = 0;
    state.delay_for_stimulus_showup_end = 0;
    state.number_of_measurements = 1 << 30;
    state.step_data_point = 1;
}

Samples engineAlone(int trials) {
    StateRecord state;
    NullView view;
    TrialEngine engine(state, view, systemClock(), QStringLiteral("."));
    prepare(state);
    Samples s;
    for (int i = 0; i < trials; ++i) {
        s.leftPress.push_back(timed([&] { engine.mouseDown(MouseButton::Left); }));
        engine.timerTick();
        s.leftRelease.push_back(timed([&] { engine.mouseUp(MouseButton::Left); }));
        s.rightPress.push_back(timed([&] { engine.mouseDown(MouseButton::Right); }));
    }
    return s;
}

void send(QWidget *target, QEvent::Type type, Qt::MouseButton button) {
    const QPointF at(5, 5);
    QMouseEvent event(type, at, target->mapToGlobal(at), button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

Samples throughTheWindow(int trials) {
    TMainForm form;
    form.show();
    QApplication::processEvents();
    prepare(form.state());
    // Rows beyond the table's 31 make it grow: one row at a time, as a long series would.
    QWidget *panel = form.controls().BackgroundBlackPanel;
    Samples s;
    for (int i = 0; i < trials; ++i) {
        s.leftPress.push_back(
            timed([&] { send(panel, QEvent::MouseButtonPress, Qt::LeftButton); }));
        form.Timer1Timer();
        s.leftRelease.push_back(
            timed([&] { send(panel, QEvent::MouseButtonRelease, Qt::LeftButton); }));
        s.rightPress.push_back(
            timed([&] { send(panel, QEvent::MouseButtonPress, Qt::RightButton); }));
        send(panel, QEvent::MouseButtonRelease, Qt::RightButton);
    }
    return s;
}

std::vector<double> syncedRowWrites(const QString &folder, int rows) {
    // The first row also makes the dataset's files and the sidecar; each later one is a row.
    SeriesRecorder recorder(folder, [] { return SeriesSetup{}; });
    std::vector<double> samples;
    for (int i = 1; i <= rows; ++i)
        samples.push_back(timed([&] {
            recorder.append({.number = i, .stimulusMs = 312.456, .secondButtonMs = 198.77});
        }));
    return samples;
}

} // namespace

int main(int argc, char *argv[]) {
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    QApplication application(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::stoi(argv[1])) : 2000;
    reportAll("Trial engine alone", engineAlone(trials));
    reportAll("Through the window (caption, repaint, table row, synced series row)",
              throughTheWindow(trials));
    std::printf("Recording a row in its series file, synced to disk (%d rows)\n", trials);
    report("append", syncedRowWrites(scratch.filePath(QStringLiteral("rows")), trials));
    return 0;
}
