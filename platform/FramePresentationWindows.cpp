// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CompositionPresentation.h"

#include <windows.h>

#include <dwmapi.h>

#include <utility>

namespace {

// Windows' desktop compositor (DWM). The window's drawing reaches it through GDI, which holds
// a thread's calls back in a batch until GdiFlush.
class WindowsComposition final : public CompositionSystem {
public:
    // enabled is written whatever the call returns: on starts as FALSE, so a failure that leaves
    // it alone reads as disabled.
    std::int32_t compositionEnabled(bool &enabled) const override {
        BOOL on = FALSE;
        const HRESULT result = DwmIsCompositionEnabled(&on);
        enabled = on != FALSE;
        return result;
    }

    std::int32_t timing(CompositionTiming &timing) const override {
        DWM_TIMING_INFO info{};
        // DWM checks the size to know the structure's version, so it must be set before the call.
        info.cbSize = sizeof info;
        const HRESULT result = DwmGetCompositionTimingInfo(nullptr, &info);
        // On failure timing keeps what the caller had in it.
        if (FAILED(result))
            return result;
        // The qpc fields are in performance counter ticks, comparable with performanceCounter();
        // the c fields count refreshes or frames.
        timing = {.refreshPeriod = info.qpcRefreshPeriod,
                  .vblank = info.qpcVBlank,
                  .refresh = info.cRefresh,
                  .composed = info.qpcCompose,
                  .frame = info.cFrame,
                  .confirmedFrame = info.cFrameConfirmed,
                  .confirmedRefresh = info.cRefreshConfirmed};
        return S_OK;
    }

    // Blocks the calling thread until the compositor's next present.
    std::int32_t flush() override { return DwmFlush(); }
    void pause() override { Sleep(1); }

    // Empties only the calling thread's batch, so it has to run on the thread that drew.
    void flushDrawing() override { GdiFlush(); }

    std::int64_t performanceCounter() const override {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        return counter.QuadPart;
    }

    // Ticks per second, fixed while the system runs: at 10,000,000 one tick is 100 ns.
    std::int64_t performanceFrequency() const override {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }

    std::chrono::nanoseconds steadyNow() const override {
        return std::chrono::steady_clock::now().time_since_epoch();
    }
};

} // namespace

std::unique_ptr<FramePresentation> openFramePresentation(const PresentationTarget &target,
                                                         FramePresentation::Listener listener) {
    // Qt's other platforms, such as offscreen, put no window before DWM, so its timings would say
    // nothing about this one.
    if (target.platformName != QLatin1String("windows"))
        return noFramePresentation(
            QStringLiteral("the window is not shown on a display (Qt platform %1)")
                .arg(target.platformName));
    return openCompositionPresentation(std::make_unique<WindowsComposition>(), std::move(listener));
}
