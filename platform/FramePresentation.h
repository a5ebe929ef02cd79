// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// A frame the display showed (or discarded), as the display system reports it.
struct FrameReport {
    std::uint32_t request = 0;      // as FramePresentation::askForNextFrame was given it
    std::uint64_t frame = 0;        // the display's frame counter
    std::chrono::nanoseconds at{0}; // when it was shown, on std::chrono::steady_clock
    bool shown = true;              // false: discarded, never shown
    // false: an earlier frame may have shown the drawing, and which one first did is not known
    bool firstKnown = true;
};

// When the display shows the window's content: per request, the first frame after the window's
// drawing so far has reached the display system. The reports come on a thread of the
// presentation's own; nothing here waits on the window's thread.
class FramePresentation {
public:
    using Listener = std::function<void(const FrameReport &)>;
    virtual ~FramePresentation() = default;

    // Whether frames are reported here; by what, or why not, in plain words for the records.
    virtual bool reports() const = 0;
    virtual QString source() const = 0;

    // Where the display system names them: the clock the reported times are read from, and its
    // own flags that every frame reported so far carried (how it was shown); else empty.
    virtual QString clock() const { return {}; }
    virtual QStringList frameFlags() const { return {}; }

    // On the window's thread as the drawing that the next askForNextFrame is about begins: where
    // the drawing reaches the display system while it is flushed (a Wayland surface's commit),
    // the report has to be asked for before; on X11 the frame counter is read here, to tell
    // whether the frame reported is the first that can have shown the drawing. A few µs.
    virtual void drawingBegins() {}

    // Right after the window's drawing was flushed, on the window's thread: asks for the first
    // frame shown after it. A few µs; false when no report will come. A frame reported before it
    // was asked for is handed to the listener here, on the window's thread.
    virtual bool askForNextFrame(std::uint32_t request) = 0;
};

// The window whose frames are asked for, as Qt's platform plugin knows it.
struct PresentationTarget {
    QString platformName;          // "xcb", "wayland", "offscreen", "windows", ...
    void *xcbConnection = nullptr; // on X11: Qt's connection, which drew the window
    std::uint32_t xcbWindow = 0;
    void *waylandDisplay = nullptr; // on Wayland: Qt's wl_display
    // and the window's wl_surface as it is now (Qt makes a new one each time the window shows),
    // or null
    std::function<void *()> waylandSurface;
};

// What this system can report for target; the listener is called on the presentation's thread
// (or inside askForNextFrame, see there; a compositing X window manager's reports: on the
// window's), until the presentation is destroyed.
std::unique_ptr<FramePresentation> openFramePresentation(const PresentationTarget &target,
                                                         FramePresentation::Listener listener);
// One that reports nothing, saying why.
std::unique_ptr<FramePresentation> noFramePresentation(const QString &why);
