// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// How long the trial engine's own work takes for a left press, a left release and a right press:
// once for the engine alone (no widgets, no painting) and once through the real window on the
// offscreen platform (caption, repaint, table row, the row handed to the results writer). Then
// the synced write alone, as the writer's thread does it. Prints median, p99 and max.
//
// Last, how late the next mouse event is handled after a right press that records a row, while
// the disk does its part: an ordinary row, a series' first row into a new dataset, a series'
// first row beside a 16 MiB participants.tsv, and a disk whose sync does not answer for 3 s
// (every fsync held by the interposer of tests/support/FailingSync.cpp). The right press and the
// next left press are posted into Qt's queue one behind the other, as a subject's quick presses
// arrive, and timed on the real clock. Prints median, p95 and max.
//
// Settings and results go to a temporary folder ($TMPDIR or /tmp): on tmpfs the syncs cost
// nothing, so run it with TMPDIR on the disk to be measured.
//
//   QT_QPA_PLATFORM=offscreen build/release/bench/bench_trial_engine [trials]

#include "app/TMainForm.h"
#include "experiment/StateRecord.h"
#include "experiment/TrialEngine.h"
#include "experiment/TrialView.h"
#include "results/SeriesRecorder.h"
#include "settings/CurrentSettings.h"
#include "tests/support/FailingSync.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Micros = std::chrono::duration<double, std::micro>;
using Millis = std::chrono::duration<double, std::milli>;
using SteadyTime = std::chrono::steady_clock::time_point;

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
    bool askForPresentation(std::uint32_t) override { return false; }
    void awaitPresentation(std::uint32_t) override {}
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

// The q-quantile of sorted samples (the lower one of two neighbours).
double quantile(const std::vector<double> &sorted, double q) {
    return sorted[std::size_t(q * double(sorted.size() - 1))];
}

void report(const char *what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("  %-13s median %8.2f us   p99 %8.2f us   max %8.2f us\n", what,
                quantile(samples, 0.5), quantile(samples, 0.99), samples.back());
}

void reportAll(const char *title, const Samples &s) {
    std::printf("%s (%zu trials)\n", title, s.leftPress.size());
    report("left press", s.leftPress);
    report("left release", s.leftRelease);
    report("right press", s.rightPress);
}

// Delay bounds of 0 make the next tick the onset, so each trial is press, tick, release, press.
void prepare(StateRecord &state, CurrentSettings &settings) {
    settings.setDelayForStimulusShowupStart(0);
    settings.setDelayForStimulusShowupEnd(0);
    settings.setNumberOfMeasurements(1 << 30);
    state.step_data_point = 1;
}

Samples engineAlone(int trials) {
    CurrentSettings settings;
    NullView view;
    TrialEngine engine(settings, view, systemClock(), QStringLiteral("."));
    prepare(engine.state(), settings);
    Samples s;
    for (int i = 0; i < trials; ++i) {
        s.leftPress.push_back(timed([&] { engine.mouseDown(MouseButton::Left); }));
        engine.timerTick();
        s.leftRelease.push_back(timed([&] { engine.mouseUp(MouseButton::Left); }));
        s.rightPress.push_back(timed([&] { engine.mouseDown(MouseButton::Right); }));
    }
    return s;
}

std::unique_ptr<QMouseEvent> mouseEvent(QWidget *target, QEvent::Type type,
                                        Qt::MouseButton button) {
    const QPointF at(5, 5);
    return std::make_unique<QMouseEvent>(type, at, target->mapToGlobal(at), button,
                                         type == QEvent::MouseButtonRelease ? Qt::NoButton : button,
                                         Qt::NoModifier);
}

// Handled at once, as the existing timings measure the handlers alone.
void send(QWidget *target, QEvent::Type type, Qt::MouseButton button) {
    QApplication::sendEvent(target, mouseEvent(target, type, button).get());
}

// Into Qt's queue, handled when the event loop gets to it, as input from the display is.
void post(QWidget *target, QEvent::Type type, Qt::MouseButton button) {
    QApplication::postEvent(target, mouseEvent(target, type, button).release());
}

Samples throughTheWindow(int trials) {
    TMainForm form;
    form.show();
    QApplication::processEvents();
    // Its table takes each row: the Data page built as when the user has looked at it, with the
    // settings' rows, before the series is made endless.
    form.resultsPanel();
    prepare(form.state(), form.settings());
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
            static_cast<void>(
                recorder.append({.number = i, .stimulusMs = 312.456, .secondButtonMs = 198.77}));
        }));
    return samples;
}

// Notes when a left press reaches the panel. Installed after the window's own filter, so it
// runs before it: the time the press waited in the queue.
class ArrivalWatch final : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            arrived = std::chrono::steady_clock::now();
        return false;
    }
    SteadyTime arrived;
};

struct Lateness {
    std::vector<double> reached; // posted to reaching the panel, ms
    std::vector<double> handled; // posted to the engine having taken the press, ms
    std::vector<double> onDisk;  // the right press posted to the row written and synced, ms
};

// The window's thread waits in its event loop, as between a subject's trials; a real-time thread
// that never waits is put back to normal after 150 ms.
void idle(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

[[noreturn]] void fail(const QString &why) {
    std::fprintf(stderr, "bench_trial_engine: %s\n", qPrintable(why));
    std::exit(1);
}

// The trial whose left press has been handled ends: onset, release, then the right press that
// records its row and, right behind it in the queue, the next trial's left press. The event loop
// then runs until the engine has taken that press; the writer is waited for after that only.
void recordRowAndPressAgain(TMainForm &form, const ArrivalWatch &watch, Lateness &lateness) {
    QWidget *panel = form.controls().BackgroundBlackPanel;
    StateRecord &state = form.state();
    if (!state.first_button_clicked)
        fail(QStringLiteral("no trial under way"));
    idle(std::chrono::milliseconds(10)); // the trial's delay, shortened
    const int row = state.step_data_point;
    form.Timer1Timer();
    send(panel, QEvent::MouseButtonRelease, Qt::LeftButton);

    const SteadyTime rightPosted = std::chrono::steady_clock::now();
    post(panel, QEvent::MouseButtonPress, Qt::RightButton);
    post(panel, QEvent::MouseButtonRelease, Qt::RightButton);
    const SteadyTime posted = std::chrono::steady_clock::now();
    post(panel, QEvent::MouseButtonPress, Qt::LeftButton);
    // The handler's end is when processEvents returns: at most a little late.
    while (!state.first_button_clicked)
        QCoreApplication::processEvents();
    const SteadyTime handled = std::chrono::steady_clock::now();

    if (state.step_data_point != row + 1)
        fail(QStringLiteral("the right press recorded no row"));
    if (!form.resultsPanel()->finishWriting(std::chrono::seconds(60)))
        fail(QStringLiteral("the row was not written within 60 s"));
    const SteadyTime onDisk = std::chrono::steady_clock::now();
    // The row and the dataset's files are on disk, or the figures measure a failure.
    const QString fileLine = form.resultsPanel()->fileLine()->text();
    if (!fileLine.startsWith(QStringLiteral("Saving each measurement to")) ||
        fileLine.contains(QStringLiteral("not all written")))
        fail(fileLine);

    lateness.reached.push_back(Millis(watch.arrived - posted).count());
    lateness.handled.push_back(Millis(handled - posted).count());
    lateness.onDisk.push_back(Millis(onDisk - rightPosted).count());
}

// A new series, filed in folder under participant, whose first trial's left press is handled.
void startSeriesIn(TMainForm &form, const QString &folder, const QString &participant) {
    form.seriesSession().setResultsFolder(folder);
    QLineEdit *field = form.resultsPanel()->participantField();
    field->setText(participant);
    Q_EMIT field->textEdited(participant); // as if typed
    form.ClearDataTableButtonClick();
    send(form.controls().BackgroundBlackPanel, QEvent::MouseButtonPress, Qt::LeftButton);
}

// A lab's table of about 400 000 participants with columns of its own: 16 MiB, less room for the
// rows the series add (the program reads no larger one).
void writeLargeParticipantsTable(const QString &folder) {
    QByteArray table = "participant_id\tage\tsex\thandedness\tgroup\tsite\n";
    for (int i = 1; table.size() < (16 << 20) - 4096; ++i)
        table += "sub-s" + QByteArray::number(i).rightJustified(6, '0') + '\t' +
                 QByteArray::number(18 + i % 50) + (i % 2 ? "\tF" : "\tM") +
                 "\tright\tcontrol\tnorth\n";
    QDir().mkpath(folder);
    QSaveFile file(QDir(folder).filePath(QStringLiteral("participants.tsv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size() || !file.commit())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

void reportLateness(const char *condition, Lateness lateness, const QString &threadLevel) {
    for (std::vector<double> *samples : {&lateness.reached, &lateness.handled, &lateness.onDisk})
        std::sort(samples->begin(), samples->end());
    const std::vector<double> &handled = lateness.handled;
    std::printf("%-38s %4zu | %7.3f %7.3f %7.3f | %7.3f %7.3f | %9.1f %9.1f | %s\n", condition,
                handled.size(), quantile(handled, 0.5), quantile(handled, 0.95), handled.back(),
                quantile(lateness.reached, 0.5), lateness.reached.back(),
                quantile(lateness.onDisk, 0.5), lateness.onDisk.back(), qPrintable(threadLevel));
}

// A disk that does not answer: every sync waits until `stall` after it was held.
class StalledDisk {
public:
    explicit StalledDisk(std::chrono::milliseconds stall) {
        holdSyncs();
        m_release = std::thread([stall] {
            std::this_thread::sleep_for(stall);
            releaseSyncs();
        });
    }
    ~StalledDisk() { m_release.join(); }
    StalledDisk(const StalledDisk &) = delete;
    StalledDisk &operator=(const StalledDisk &) = delete;

private:
    std::thread m_release;
};

void nextEventAfterARow(const QString &scratch) {
    const QDir root(scratch);
    // Made first: on the raised window thread, this long a run would be put back to normal.
    const QString large = root.filePath(QStringLiteral("large"));
    writeLargeParticipantsTable(large);

    TMainForm form;
    form.show();
    // Time for the first paint, after which the window raises its thread as far as permitted,
    // as it does in use.
    idle(std::chrono::milliseconds(200));
    form.resultsPanel(); // the Data page, with the settings' rows
    prepare(form.state(), form.settings());
    ArrivalWatch watch;
    form.controls().BackgroundBlackPanel->installEventFilter(&watch);

    std::printf("\nThe next left press after a right press that records a row: posted right behind "
                "it,\ntimed on the real clock from its posting\n");
    std::printf("%-38s %4s | %-23s | %-15s | %-19s | %s\n", "", "", "left press handled, ms",
                "reached panel", "row synced, ms", "window's thread");
    std::printf("%-38s %4s | %7s %7s %7s | %7s %7s | %9s %9s | %s\n", "condition", "n", "median",
                "p95", "max", "median", "max", "median", "max", "(at the end)");

    // A row is recorded after setUp(i), for i from 0 (a warm-up, not counted) to repetitions.
    const auto measure = [&](const char *condition, int repetitions,
                             const std::function<void(int)> &setUp) {
        Lateness lateness;
        for (int i = 0; i <= repetitions; ++i) {
            setUp(i);
            Lateness warmUp;
            recordRowAndPressAgain(form, watch, i == 0 ? warmUp : lateness);
        }
        reportLateness(condition, lateness, form.schedulingLevel());
    };
    const auto ann = QStringLiteral("ann");

    // The dataset made and the series' file open by the warm-up.
    measure("ordinary row", 200, [&](int i) {
        if (i == 0)
            startSeriesIn(form, root.filePath(QStringLiteral("ordinary")), ann);
    });
    measure("series' first row, new dataset", 20, [&](int i) {
        const QString folder = root.filePath(QStringLiteral("new-%1").arg(i));
        QDir().mkpath(folder);
        startSeriesIn(form, folder, ann);
    });
    // A new participant each time: the table is read, grown by a row and replaced.
    measure("series' first row, 16 MiB participants", 20,
            [&](int i) { startSeriesIn(form, large, QStringLiteral("p%1").arg(i)); });
    std::optional<StalledDisk> stalled;
    measure("ordinary row, sync stalled 3 s", 5, [&](int i) {
        stalled.reset(); // the last stall is over: its row was waited for
        if (i == 0)
            startSeriesIn(form, root.filePath(QStringLiteral("stalled")), ann);
        else
            stalled.emplace(std::chrono::seconds(3));
    });
}

} // namespace

int main(int argc, char *argv[]) {
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath(QStringLiteral("data"))));
    QApplication application(argc, argv);
    const int trials = argc > 1 ? std::max(1, std::stoi(argv[1])) : 2000;
    reportAll("Trial engine alone", engineAlone(trials));
    reportAll("Through the window (caption, repaint, table row, row handed to the writer)",
              throughTheWindow(trials));
    std::printf("Recording a row in its series file, synced to disk (%d rows)\n", trials);
    report("append", syncedRowWrites(scratch.filePath(QStringLiteral("rows")), trials));
    nextEventAfterARow(scratch.filePath(QStringLiteral("next-event")));
    return 0;
}
