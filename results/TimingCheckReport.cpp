// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/TimingCheckReport.h"

#include "experiment/TimeText.h"
#include "results/SeriesSummary.h"

#include <algorithm>
#include <cmath>

namespace {

using Status = TimingCheckLine::Status;

// The report is written with a decimal point throughout, unlike summaryLines(), which takes the
// separator from its caller.
QString ms(double value) {
    return formatRoundedTime(value, QStringLiteral("."));
}

// The text carries its own unit after the maximum, so a caller may put words in front of it, as
// timerLine() does, or add figures behind it, as wakeUpLine() does.
QString spreadText(const TimingSpread &spread, const QString &unitOfEach) {
    return QStringLiteral(u"median %1 \u00B7 p95 %2 \u00B7 max %3 ms (%4 %5)")
        .arg(ms(spread.median), ms(spread.p95), ms(spread.maximum))
        .arg(spread.n)
        .arg(unitOfEach);
}

// Goes by the wording of the priority text, case included. busyAdvice() and priorityLine() both
// ask here, so a change to that wording must keep one of the two phrases, or a real-time series
// gets a Note and advice it does not need.
bool isRealtime(const QString &priority) {
    return priority.contains(QLatin1String("FIFO")) ||
           priority.contains(QLatin1String("priority class"));
}

// A clause with neither capital nor full stop, because busyAdvice() and priorityLine() set it into
// sentences of their own.
QString realtimeAdvice(const TimingCheckFigures &f) {
    if (f.onWindows)
        return QStringLiteral(
            "run Quillon from an account that may raise a program's priority "
            "(an administrator's, or one given \"Increase scheduling priority\")");
    return QStringLiteral("allow real-time priority: a line \"@lab - rtprio 5\" in a file in "
                          "/etc/security/limits.d/ for the lab's group (here \"lab\"), then log "
                          "in again");
}

// What to do about a thread that did not run when due.
QString busyAdvice(const TimingCheckFigures &f) {
    // With real-time priority already held, asking for it would not help, so the advice turns to
    // the load on the computer.
    return QStringLiteral("Close other programs; %1.")
        .arg(isRealtime(f.priority) ? QStringLiteral("find what keeps the computer busy")
                                    : realtimeAdvice(f));
}

// Starts as Sound and is lowered by the size of the step. A step exactly at a limit still meets
// it.
TimingCheckLine clockLine(const TimingCheckFigures &f) {
    TimingCheckLine line{Status::Sound,
                         QStringLiteral("Clock"),
                         QStringLiteral("moves in steps of %1 \u00B5s")
                             .arg(formatNumber(f.clockStepUs, 3, QStringLiteral("."))),
                         {}};
    if (f.clockStepUs <= soundClockStepUs) {
        // The clock's step alone: what else the times hold to, the other lines tell.
        line.meaning = QStringLiteral("finer than the tables' last digit (0.001 ms): the clock "
                                      "reads the times more finely than they are written.");
    } else if (f.clockStepUs <= usableClockStepUs) {
        line.status = Status::Note;
        // The step is in microseconds and the advice in milliseconds, hence the division by 1000:
        // a step of 15 µs is told as 0.015 ms.
        line.meaning = QStringLiteral("coarser than the tables' last digit: the times hold to "
                                      "%1 ms, their last digits are not real.")
                           .arg(ms(f.clockStepUs / 1000.0));
    } else {
        line.status = Status::Problem;
        line.meaning = QStringLiteral("too coarse for reaction times: each is off by up to %1 ms. "
                                      "Use another computer, or ask why its system clock is "
                                      "coarse (a virtual machine's clock source).")
                           .arg(ms(f.clockStepUs / 1000.0));
    }
    return line;
}

TimingCheckLine timerLine(const TimingCheckFigures &f) {
    const TimingSpread &t = f.timerLatenessMs;
    TimingCheckLine line{Status::Sound,
                         QStringLiteral("20 ms timer"),
                         QStringLiteral("late by ") + spreadText(t, QStringLiteral("ticks")),
                         {}};
    // Returned before the limits are compared, because figures taken from no ticks say nothing
    // about lateness. The title is taken over from the line built above.
    if (t.n == 0)
        return {Status::Problem, line.title, QStringLiteral("no tick came"),
                QStringLiteral("the circle could not be shown at all.")};
    // Both limits must hold: one very late tick is a Problem even when the 95th percentile is
    // good, and so are many moderately late ones under a good maximum.
    if (t.maximum <= soundTickLatenessMaxMs && t.p95 <= soundTickLatenessP95Ms) {
        line.meaning = QStringLiteral("each circle comes on time after its drawn delay.");
        return line;
    }
    line.status = Status::Problem;
    line.meaning =
        QStringLiteral("circles would come up to %1 ms after their drawn delays, and input "
                       "arriving meanwhile would be timed that much late (the README allows "
                       "%2 ms, and %3 ms at the 95th percentile). %4")
            .arg(ms(t.maximum), ms(soundTickLatenessMaxMs), ms(soundTickLatenessP95Ms),
                 busyAdvice(f));
    return line;
}

TimingCheckLine wakeUpLine(const TimingCheckFigures &f) {
    const TimingSpread &w = f.wakeUpMs;
    TimingCheckLine line{Status::Sound,
                         QStringLiteral("Wake-up of the window's thread"),
                         spreadText(w, QStringLiteral("wake-ups")),
                         {}};
    // As in timerLine(), no sample at all is a Problem of its own, told before the late wake-ups
    // are counted against a total of 0.
    if (w.n == 0)
        return {Status::Problem, line.title, QStringLiteral("the thread never woke"),
                QStringLiteral("input would not be read at all.")};
    line.figures += QStringLiteral("; %1 of %2 waited longer than %3 ms")
                        .arg(f.lateWakeUps)
                        .arg(w.n)
                        .arg(ms(soundWakeUpMaxMs));
    // The longest wake-up alone decides; the number of late ones is only shown. A single wait
    // above the limit among thousands therefore makes this a Problem.
    if (w.maximum <= soundWakeUpMaxMs) {
        line.meaning = QStringLiteral("a button press is read within %1 ms of reaching the "
                                      "program: it adds nothing a study could see.")
                           .arg(ms(w.maximum));
        return line;
    }
    line.status = Status::Problem;
    line.meaning = QStringLiteral("button presses would wait up to %1 ms now and then before they "
                                  "are timed, and longer reaction times would be recorded (a "
                                  "computer in good order keeps none waiting %2 ms). %3")
                       .arg(ms(w.maximum), ms(soundWakeUpMaxMs), busyAdvice(f));
    return line;
}

// The figures first; by what they are reported, or why not, begins the meaning, as it is long.
TimingCheckLine frameReportsLine(const TimingCheckFigures::Screen &screen, const QString &on) {
    TimingCheckLine line{Status::Note, QStringLiteral("Frame reports") + on, {}, {}};
    // Leaves the status at Note, so a screen without frame reports does not make the check fail.
    if (!screen.framesReported) {
        line.figures = QStringLiteral("not reported");
        line.meaning = screen.frameSource +
                       QStringLiteral(". Visual times count from the circle's onset, and the "
                                      "wait for the frame that shows it, up to one frame, differs "
                                      "from trial to trial inside them; presentation_delay_ms and "
                                      "stimulus_presented_ms are n/a.");
        return line;
    }
    const QString by = QStringLiteral("by ") + screen.frameSource + QStringLiteral(". ");
    const FrameReportTiming &t = screen.frameReports;
    // Asked before the intervals, because no frames also means no intervals and would otherwise be
    // told as frames that never came in a row.
    if (t.frames == 0) {
        line.figures = QStringLiteral("reported, but no frame came while the check asked");
        line.meaning = by + QStringLiteral("Rows may get n/a in presentation_delay_ms and "
                                           "stimulus_presented_ms.");
        return line;
    }
    // Frames 10, 12 and 15 are three frames without one interval. The mean and the deviations have
    // nothing behind them then, so the line ends before they are printed or judged.
    if (t.intervals == 0) {
        line.figures = QStringLiteral("reported: %1 frames, never two in a row").arg(t.frames);
        line.meaning = by + QStringLiteral("The window's thread did not ask again in time: the "
                                           "interval between frames could not be measured.");
        return line;
    }
    line.figures = QStringLiteral("reported: a frame every %1 ms, SD %2 ms, the farthest %3 ms "
                                  "from the mean (%4 intervals between successive frames)")
                       .arg(ms(t.intervalMs), ms(t.sdMs), ms(t.maxDeviationMs))
                       .arg(t.intervals);
    // t.frames counts the shown ones only, so the total is the sum: 597 shown and 3 discarded read
    // as 3 of 600.
    if (t.discarded > 0)
        line.figures += QStringLiteral("; %1 of %2 frames discarded")
                            .arg(t.discarded)
                            .arg(t.frames + t.discarded);
    line.meaning = by + QStringLiteral("Each row's presentation_delay_ms and "
                                       "stimulus_presented_ms count from the frame reported to "
                                       "show its circle (the screen's own delay, which no report "
                                       "includes, comes on top).");
    // Only here does the line become Sound: a single discarded frame, or one interval too far from
    // the mean, leaves it a Note with the explanation added below.
    if (t.maxDeviationMs <= steadyFrameDeviationMs && t.discarded == 0) {
        line.status = Status::Sound;
        return line;
    }
    line.meaning += QStringLiteral(" The frames did not come steadily (more than %1 ms off, or "
                                   "discarded): the display or its server was held up meanwhile.")
                        .arg(ms(steadyFrameDeviationMs));
    return line;
}

// on: " on DP-1", as each of the screen's lines is titled.
std::vector<TimingCheckLine> screenLines(const TimingCheckFigures::Screen &screen,
                                         const QString &on) {
    // Three lines for each screen in a fixed order, paint, refresh rate and frame reports,
    // whatever could be measured.
    std::vector<TimingCheckLine> lines;

    const TimingSpread &p = screen.paintMs;
    TimingCheckLine paint{Status::Sound,
                          QStringLiteral("Paint to display") + on,
                          spreadText(p, QStringLiteral("paints")),
                          {}};
    // No paint replaces the whole line except its title, and the limits are not consulted. Unlike
    // timerLine() there is no early return, since the screen's other two lines must still follow.
    if (p.n == 0) {
        paint = {Status::Problem, paint.title, QStringLiteral("never painted"),
                 QStringLiteral("the circle could not be shown on this screen.")};
    } else if (p.maximum <= soundPaintMaxMs && p.p95 <= soundPaintP95Ms) {
        // Flushed to the display system, not seen: the frame that shows it comes after.
        paint.meaning = QStringLiteral("the circle is handed to the display %1 ms after its onset "
                                       "at the median; that lies in every visual reaction time "
                                       "alike.")
                            .arg(ms(p.median));
    } else {
        paint.status = Status::Problem;
        paint.meaning =
            QStringLiteral("the circle takes up to %1 ms to be handed to the display, inside every "
                           "visual reaction time (%2 ms is sound, %3 ms at the 95th "
                           "percentile). Turn off the desktop's effects, or use another screen "
                           "or graphics driver.")
                .arg(ms(p.maximum), ms(soundPaintMaxMs), ms(soundPaintP95Ms));
    }
    lines.push_back(paint);

    TimingCheckLine refresh{Status::Sound, QStringLiteral("Refresh rate") + on, {}, {}};
    // A rate of 0 or less is taken as none reported, and must not reach the division below.
    if (screen.refreshRateHz <= 0.0) {
        refresh.status = Status::Note;
        refresh.figures = QStringLiteral("not reported");
        refresh.meaning = QStringLiteral("the display's frame time is unknown; measure it with a "
                                         "photodiode once.");
    } else {
        // The length of one frame in ms from the rate in Hz: 60 Hz gives 16.667. It is told to the
        // reader and also serves as the yardstick for the measured interval.
        const double frameMs = 1000.0 / screen.refreshRateHz;
        refresh.figures = QStringLiteral("%1 Hz reported")
                              .arg(formatNumber(screen.refreshRateHz, 4, QStringLiteral(".")));
        // The measured interval may be missing even where a rate is reported; the comparison with
        // the rate is then skipped too.
        if (screen.frameIntervalMs)
            refresh.figures +=
                QStringLiteral(", a frame every %1 ms measured").arg(ms(*screen.frameIntervalMs));
        else
            refresh.figures += QStringLiteral(" (the frames themselves cannot be seen here)");
        refresh.meaning = QStringLiteral("a frame lasts %1 ms: the circle is seen up to one "
                                         "frame after it is painted, half a frame on average.")
                              .arg(ms(frameMs));
        // A measured interval far from the reported rate: frames are dropped or the rate is not
        // what the system says.
        if (screen.frameIntervalMs && std::abs(*screen.frameIntervalMs - frameMs) > 0.1 * frameMs) {
            // The tolerance is a tenth of a frame: 1.667 ms at 60 Hz, so a measured 17.5 ms
            // passes, while 33.3 ms, as when every second frame is lost, is noted.
            refresh.status = Status::Note;
            refresh.meaning += QStringLiteral(" The frames measured do not keep the reported "
                                              "rate: check the display's settings.");
        }
        // A separate test, so a slow screen that also misses its reported rate gets both
        // sentences. Exactly 50 Hz passes, and neither case goes beyond a Note.
        if (screen.refreshRateHz < 50.0) {
            refresh.status = Status::Note;
            refresh.meaning += QStringLiteral(" A rate of 60 Hz or more is usual for a study.");
        }
    }
    lines.push_back(refresh);
    lines.push_back(frameReportsLine(screen, on));
    return lines;
}

TimingCheckLine priorityLine(const TimingCheckFigures &f) {
    TimingCheckLine line{Status::Sound,
                         QStringLiteral("Priority"),
                         f.priority.isEmpty() ? QStringLiteral("unknown") : f.priority,
                         {}};
    if (isRealtime(f.priority)) {
        line.meaning = QStringLiteral("a series runs above the computer's other work.");
        return line;
    }
    // Not a Problem, so the priority alone cannot make timingCheckPassed() fail; the timer and
    // wake-up lines judge its effect by what was measured.
    line.status = Status::Note;
    line.meaning = QStringLiteral("a series competes with the computer's other work; the "
                                  "timer and wake-up lines show what that costs. To do better, "
                                  "%1.")
                       .arg(realtimeAdvice(f));
    return line;
}

TimingCheckLine cpuLine(const TimingCheckFigures &f) {
    using Kind = CpuFrequencyPolicy::Kind;
    // Begins as a Note, unlike priorityLine(), since full speed is the only kind that earns Sound.
    // The other cases just add their meaning.
    TimingCheckLine line{Status::Note,
                         QStringLiteral("CPU frequency"),
                         f.cpu.text.isEmpty() ? QStringLiteral("not known") : f.cpu.text,
                         {}};
    const QString toFull = f.onWindows
                               ? QStringLiteral("choose the power plan \"High performance\"")
                               : QStringLiteral("set the governor \"performance\" for the session "
                                                "(cpupower frequency-set -g performance)");
    // Without a default, compilers can warn about a kind the switch does not name. Such a kind
    // would stay a Note with an empty meaning, which timingCheckText() leaves out.
    switch (f.cpu.kind) {
    case Kind::Performance:
        line.status = Status::Sound;
        line.meaning = QStringLiteral("the processor runs at full speed.");
        break;
    case Kind::Adaptive:
        line.meaning = QStringLiteral("the processor speeds up under load; the timer and paint "
                                      "lines include that. For the steadiest times, %1.")
                           .arg(toFull);
        break;
    case Kind::PowerSaving:
        line.meaning = QStringLiteral("the processor is held slow to save power, which slows "
                                      "paints; %1.")
                           .arg(toFull);
        break;
    case Kind::Unknown:
        line.meaning = QStringLiteral("the system does not tell (a virtual machine, or no "
                                      "frequency control); the timer and paint lines still hold.");
        break;
    }
    return line;
}

TimingCheckLine sessionLine(const TimingCheckFigures &f) {
    TimingCheckLine line{Status::Sound, QStringLiteral("Session"), f.sessionType, {}};
    // Compares the beginning only, so more text may follow the word and is still shown in the
    // figures.
    if (f.sessionType.startsWith(QLatin1String("XWayland"))) {
        line.status = Status::Note;
        line.meaning = QStringLiteral("Quillon runs as an X program on a Wayland desktop: input "
                                      "passes one more server. Install Qt's Wayland plugin "
                                      "(package qt6-wayland) to run natively.");
    } else {
        line.meaning = QStringLiteral("recorded with every series.");
    }
    return line;
}

TimingCheckLine syncLine(const TimingCheckFigures &f) {
    TimingCheckLine line{Status::Sound, QStringLiteral("Results folder"), {}, {}};
    const QString folder = f.resultsFolder;
    // A reported problem ends the line at once: the sync times are neither shown nor judged. This
    // is the only way the folder makes the check fail, as slow syncs are a Note.
    if (!f.rowSyncProblem.isEmpty()) {
        line.status = Status::Problem;
        line.figures = folder;
        line.meaning = QStringLiteral("rows cannot be saved there: %1. Choose another results "
                                      "folder on the Options page.")
                           .arg(f.rowSyncProblem);
        return line;
    }
    // The folder is put in before the spread's text is joined on, so a marker such as %1 in a
    // folder's name cannot take one of the spread's values.
    line.figures = QStringLiteral("%1: a row synced in ").arg(folder) +
                   spreadText(f.rowSyncMs, QStringLiteral("rows"));
    // The median decides, so a few slow syncs among quick ones do not change the status; the
    // maximum still shows them in the figures.
    if (f.rowSyncMs.median <= slowRowSyncMs) {
        line.meaning = QStringLiteral("each row is on the disk well before the next trial.");
    } else {
        line.status = Status::Note;
        line.meaning = QStringLiteral("slow (a network share, or a busy disk): rows still reach "
                                      "it in order without delaying a trial, and the Data page "
                                      "says when one waits; a local folder is safer against a "
                                      "share that goes away.");
    }
    return line;
}

// Shared by timingCheckPassed() and timingCheckText(), so the verdict and the count in the text
// cannot disagree.
bool isProblem(const TimingCheckLine &line) {
    return line.status == Status::Problem;
}

// Each text is nine characters wide, so the titles after it line up. A new status needs the same
// width.
QString statusText(Status status) {
    switch (status) {
    case Status::Sound:
        return QStringLiteral("[ok]     ");
    case Status::Note:
        return QStringLiteral("[note]   ");
    case Status::Problem:
        return QStringLiteral("[PROBLEM]");
    }
    return {};
}

} // namespace

// Wants the reports in the order of their frames: an interval is taken only where a shown frame's
// number is one above that of the shown frame before it.
FrameReportTiming frameReportTiming(const std::vector<FrameReport> &reports) {
    FrameReportTiming timing;
    std::vector<double> intervals;
    const FrameReport *last = nullptr;
    for (const FrameReport &report : reports) {
        // A discarded frame has no time on the screen to measure from, so it is only counted, and
        // last stays at the frame shown before it.
        if (!report.shown) {
            ++timing.discarded;
            continue;
        }
        ++timing.frames;
        // Frames 10, 11 and 13 give one interval, from 10 to 11; taking 11 to 13 as well would
        // pass a missing report off as one long frame.
        if (last && report.frame == last->frame + 1)
            intervals.push_back(
                std::chrono::duration<double, std::milli>(report.at - last->at).count());
        last = &report;
    }
    timing.intervals = static_cast<int>(intervals.size());
    if (intervals.empty())
        return timing;
    const TimeStatistics spread = timeStatistics(std::move(intervals));
    timing.intervalMs = spread.mean;
    // A single interval has no standard deviation; it is given as 0, and so is its distance from
    // the mean below.
    timing.sdMs = spread.standardDeviation.value_or(0.0);
    // The farther of the two ends: a mean of 16.7 with a minimum of 16.0 and a maximum of 18.0
    // gives 1.3.
    timing.maxDeviationMs = std::max(spread.maximum - spread.mean, spread.mean - spread.minimum);
    return timing;
}

// The order here is the order of the report: three lines for the computer, three for each screen,
// then four more. Two screens make 13 lines.
std::vector<TimingCheckLine> judgeTimingCheck(const TimingCheckFigures &figures) {
    std::vector<TimingCheckLine> lines{clockLine(figures), timerLine(figures), wakeUpLine(figures)};
    for (std::size_t i = 0; i < figures.screens.size(); ++i) {
        const QString &name = figures.screens[i].name;
        // The name alone is enough while it is unique. With DP-1, screen and screen, the last two
        // become "screen #2" and "screen #3", as the number is the place among all screens.
        QString on = QStringLiteral(" on ") + name;
        // Separate X screens may all be called "screen": each is told by its place then.
        if (std::count_if(figures.screens.begin(), figures.screens.end(),
                          [&name](const auto &other) { return other.name == name; }) > 1)
            on += QStringLiteral(" #%1").arg(i + 1);
        const std::vector<TimingCheckLine> each = screenLines(figures.screens[i], on);
        lines.insert(lines.end(), each.begin(), each.end());
    }
    // The loop adds nothing without a screen, so this one line stands in for the three and makes
    // the check fail.
    if (figures.screens.empty())
        lines.push_back({Status::Problem, QStringLiteral("Paint to display"),
                         QStringLiteral("no screen"),
                         QStringLiteral("the circle could not be shown at all.")});
    lines.push_back(priorityLine(figures));
    lines.push_back(cpuLine(figures));
    lines.push_back(sessionLine(figures));
    lines.push_back(syncLine(figures));
    return lines;
}

// Notes do not count against the check, and neither does an empty list.
bool timingCheckPassed(const std::vector<TimingCheckLine> &lines) {
    return std::none_of(lines.begin(), lines.end(), isProblem);
}

QString timingCheckText(const std::vector<TimingCheckLine> &lines, const QString &heading) {
    const auto problems = std::count_if(lines.begin(), lines.end(), isProblem);
    QStringList text{heading, QString()};
    text << (problems == 0 ? QStringLiteral("Result: sound. Nothing here stands in the way of "
                                            "a study's times.")
                           : QStringLiteral("Result: %1 problem%2 (marked PROBLEM): times "
                                            "recorded now would be off by more than the README "
                                            "allows.")
                                 .arg(problems)
                                 .arg(problems == 1 ? QString() : QStringLiteral("s")));
    text << QString();
    for (const TimingCheckLine &line : lines) {
        // The status takes nine characters and a space follows it, so the ten spaces before the
        // meaning set it right under the title.
        text << QStringLiteral("%1 %2: %3").arg(statusText(line.status), line.title, line.figures);
        if (!line.meaning.isEmpty())
            text << QStringLiteral("          ") + line.meaning;
    }
    return text.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
