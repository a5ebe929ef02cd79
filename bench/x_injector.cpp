// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// Injects reaction-time trials through XTest and records, on the monotonic clock, when each button
// event had reached the X server. Used by run_timing.py against Quillon and the bare reference
// window alike.
//
// Each trial: the left button goes down and is held for --hold-ms (longer than the program's
// longest delay plus one timer period, so the circle is on screen), goes up, and after the trial's
// gap D the right button goes down; it is released --right-hold-ms later and the next trial starts
// --pause-ms after that. Every deadline is absolute (clock_nanosleep on CLOCK_MONOTONIC with
// TIMER_ABSTIME), and each event is followed by XSync: the timestamp taken right after it is the
// moment the server had the event. The gap actually sent is right_press - left_release.
//
// The first --warmup trials use the middle gap and are marked as warm-up; then --per-gap trials
// of each gap follow in an order shuffled with --seed, the same for every target.
//
// Output, on standard output, one CSV line per trial (nanoseconds of CLOCK_MONOTONIC, the clock of
// std::chrono::steady_clock):
//   trial,warmup,gap_ms,left_press_ns,left_release_ns,right_press_ns,right_release_ns,
//   left_release_sent_ns,right_press_sent_ns
// The last two are taken just before the release and the press were sent: the server had each
// event somewhere between its *_sent_ns and its *_ns.
//
//   bench_x_injector --x 640 --y 520 [--gaps 150,300,600] [--per-gap 100] [--warmup 4]
//                    [--hold-ms 250] [--right-hold-ms 30] [--pause-ms 100] [--seed 1]
//                    [--realtime]

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Nanoseconds = std::int64_t;

constexpr unsigned leftButton = 1;
constexpr unsigned rightButton = 3;

Nanoseconds now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleepUntil(Nanoseconds deadline) {
    timespec ts{};
    ts.tv_sec = deadline / 1000000000;
    ts.tv_nsec = deadline % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

Nanoseconds milliseconds(int ms) {
    return Nanoseconds(ms) * 1000000;
}

struct Options {
    int x = -1;
    int y = -1;
    std::vector<int> gaps{150, 300, 600};
    int perGap = 100;
    int warmup = 4;
    int holdMs = 250;
    int rightHoldMs = 30;
    int pauseMs = 100;
    unsigned seed = 1;
    bool realtime = false;
};

[[noreturn]] void usage(const char *problem) {
    std::fprintf(stderr,
                 "bench_x_injector: %s\n"
                 "usage: bench_x_injector --x X --y Y [--gaps 150,300,600] [--per-gap N] "
                 "[--warmup N] [--hold-ms MS] [--right-hold-ms MS] [--pause-ms MS] [--seed N] "
                 "[--realtime]\n",
                 problem);
    std::exit(2);
}

int positive(const char *text, const char *what) {
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 1000000)
        usage(what);
    return int(value);
}

Options parse(int argc, char *argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--realtime") {
            options.realtime = true;
            continue;
        }
        if (i + 1 >= argc)
            usage("missing value");
        const char *value = argv[++i];
        if (arg == "--x")
            options.x = positive(value, "bad --x");
        else if (arg == "--y")
            options.y = positive(value, "bad --y");
        else if (arg == "--per-gap")
            options.perGap = positive(value, "bad --per-gap");
        else if (arg == "--warmup")
            options.warmup = positive(value, "bad --warmup");
        else if (arg == "--hold-ms")
            options.holdMs = positive(value, "bad --hold-ms");
        else if (arg == "--right-hold-ms")
            options.rightHoldMs = positive(value, "bad --right-hold-ms");
        else if (arg == "--pause-ms")
            options.pauseMs = positive(value, "bad --pause-ms");
        else if (arg == "--seed")
            options.seed = unsigned(positive(value, "bad --seed"));
        else if (arg == "--gaps") {
            options.gaps.clear();
            std::stringstream list(value);
            std::string item;
            while (std::getline(list, item, ','))
                options.gaps.push_back(positive(item.c_str(), "bad --gaps"));
            if (options.gaps.empty())
                usage("empty --gaps");
        } else
            usage("unknown option");
    }
    if (options.x < 0 || options.y < 0)
        usage("--x and --y are required");
    return options;
}

// A real-time priority makes the injector's own wake-ups punctual; without it the run still works.
void tryRealtime() {
    sched_param param{};
    param.sched_priority = 10;
    if (sched_setscheduler(0, SCHED_FIFO, &param) == 0)
        std::fprintf(stderr, "bench_x_injector: running with SCHED_FIFO priority 10\n");
    else
        std::fprintf(stderr, "bench_x_injector: no real-time priority (%s); running as is\n",
                     std::strerror(errno));
}

struct Trial {
    bool warmup;
    int gapMs;
    Nanoseconds leftPress = 0, leftRelease = 0, rightPress = 0, rightRelease = 0;
    Nanoseconds leftReleaseSent = 0, rightPressSent = 0;
};

std::vector<Trial> schedule(const Options &options) {
    std::vector<Trial> trials;
    const int middle = options.gaps[options.gaps.size() / 2];
    for (int i = 0; i < options.warmup; ++i)
        trials.push_back({true, middle});
    std::vector<Trial> measured;
    for (int gap : options.gaps)
        for (int i = 0; i < options.perGap; ++i)
            measured.push_back({false, gap});
    std::mt19937 generator(options.seed);
    std::shuffle(measured.begin(), measured.end(), generator);
    trials.insert(trials.end(), measured.begin(), measured.end());
    return trials;
}

// Sends one button event and returns the moment the server had processed it; sent, when given,
// receives the moment just before it went out.
Nanoseconds button(Display *display, unsigned number, bool down, Nanoseconds *sent = nullptr) {
    if (sent != nullptr)
        *sent = now();
    XTestFakeButtonEvent(display, number, down ? True : False, CurrentTime);
    XSync(display, False);
    return now();
}

} // namespace

int main(int argc, char *argv[]) {
    const Options options = parse(argc, argv);
    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_x_injector: cannot open the X display\n");
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "bench_x_injector: the X server has no XTest extension\n");
        return 1;
    }
    // Our requests go through even while another client (the window manager) grabs the server.
    XTestGrabControl(display, True);
    if (options.realtime)
        tryRealtime();

    std::vector<Trial> trials = schedule(options);
    XTestFakeMotionEvent(display, DefaultScreen(display), options.x, options.y, CurrentTime);
    XSync(display, False);

    Nanoseconds next = now() + milliseconds(200);
    for (Trial &trial : trials) {
        sleepUntil(next);
        trial.leftPress = button(display, leftButton, true);
        sleepUntil(trial.leftPress + milliseconds(options.holdMs));
        trial.leftRelease = button(display, leftButton, false, &trial.leftReleaseSent);
        sleepUntil(trial.leftRelease + milliseconds(trial.gapMs));
        trial.rightPress = button(display, rightButton, true, &trial.rightPressSent);
        sleepUntil(trial.rightPress + milliseconds(options.rightHoldMs));
        trial.rightRelease = button(display, rightButton, false);
        next = trial.rightRelease + milliseconds(options.pauseMs);
    }
    XCloseDisplay(display);

    std::printf("trial,warmup,gap_ms,left_press_ns,left_release_ns,right_press_ns,right_release_ns,"
                "left_release_sent_ns,right_press_sent_ns\n");
    for (std::size_t i = 0; i < trials.size(); ++i) {
        const Trial &t = trials[i];
        std::printf("%zu,%d,%d,%lld,%lld,%lld,%lld,%lld,%lld\n", i + 1, t.warmup ? 1 : 0, t.gapMs,
                    static_cast<long long>(t.leftPress), static_cast<long long>(t.leftRelease),
                    static_cast<long long>(t.rightPress), static_cast<long long>(t.rightRelease),
                    static_cast<long long>(t.leftReleaseSent),
                    static_cast<long long>(t.rightPressSent));
    }
    return 0;
}
