// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

// Tells when a top-level window of a given title is first shown, on the monotonic clock. Used by
// run_timing.py to time start-up: it starts this watcher, waits for "ready", notes the time and
// starts the program; the start-up time is "painted" minus that time.
//
// The watcher follows every window created on the root, so it listens before the window can be
// mapped. "mapped" is the server's first Expose event on the window (mapped in its frame,
// viewable, asked to paint); "painted" is the first drawing into it (a DAMAGE report: the
// window's own content is on the screen). Should it see a window only once it is already viewable,
// it takes that moment for both and says so (late=1).
//
//   bench_x_window_watch TITLE TIMEOUT_SECONDS
//
// Output on standard output: "ready", then
//   "shown window=0x... mapped_ns=<ns> painted_ns=<ns> late=0|1"   (CLOCK_MONOTONIC)
// Exit code 1 when no such window is painted within the timeout.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using Nanoseconds = std::int64_t;

Nanoseconds now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return Nanoseconds(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Windows come and go while we look at them: a BadWindow is not a failure here.
int ignoreErrors(Display *, XErrorEvent *) {
    return 0;
}

std::string windowTitle(Display *display, Window window) {
    static const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    for (Atom property : {netWmName, Atom(XA_WM_NAME)}) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, AnyPropertyType, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr) {
            std::string title(reinterpret_cast<char *>(data), format == 8 ? items : 0);
            XFree(data);
            if (!title.empty())
                return title;
        }
    }
    return {};
}

void report(Window window, Nanoseconds mapped, Nanoseconds painted, bool late) {
    std::printf("shown window=0x%lx mapped_ns=%lld painted_ns=%lld late=%d\n", window,
                static_cast<long long>(mapped), static_cast<long long>(painted), late ? 1 : 0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_x_window_watch TITLE TIMEOUT_SECONDS\n");
        return 2;
    }
    const std::string title = argv[1];
    const Nanoseconds deadline = now() + Nanoseconds(std::atof(argv[2]) * 1e9);

    Display *display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_x_window_watch: cannot open the X display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "bench_x_window_watch: the X server has no DAMAGE extension\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    std::map<Window, Nanoseconds> mapped;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const Nanoseconds at = now();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                const Window window = event.xcreatewindow.window;
                XSelectInput(display, window, ExposureMask);
                XDamageCreate(display, window, XDamageReportNonEmpty);
                XWindowAttributes attributes{};
                if (XGetWindowAttributes(display, window, &attributes) &&
                    attributes.map_state == IsViewable && windowTitle(display, window) == title) {
                    const Nanoseconds seen = now();
                    report(window, seen, seen, true);
                    return 0;
                }
            } else if (event.type == Expose) {
                mapped.emplace(event.xexpose.window, at);
            } else if (event.type == damageEvent + XDamageNotify) {
                const Window window = reinterpret_cast<XDamageNotifyEvent &>(event).drawable;
                if (windowTitle(display, window) == title) {
                    const auto expose = mapped.find(window);
                    report(window, expose == mapped.end() ? at : expose->second, at, false);
                    return 0;
                }
            }
        }
        const Nanoseconds left = deadline - now();
        if (left <= 0) {
            std::fprintf(stderr, "bench_x_window_watch: no window \"%s\" painted in time\n",
                         title.c_str());
            return 1;
        }
        poll(&connection, 1, int(left / 1000000) + 1);
    }
}
