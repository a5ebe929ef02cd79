// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesWriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

// Everything the two threads share. The writer's thread alone touches the recorder; the rest is
// read and changed under the mutex. Held by the thread too, so an abandoned writer's thread can
// finish after the window is gone.
struct SeriesWriter::Shared {
    std::function<QDateTime()> clock;
    std::chrono::milliseconds lockPatience{};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<std::function<void(Shared &)>> steps;
    int pending = 0; // queued and running
    bool stopping = false;
    SeriesWriter *owner; // told of each step; null once abandoned
    RecorderStatus status;

    // The writer's thread's own.
    std::optional<SeriesRecorder> recorder;
    SeriesSetup setup; // of the series the recorder is writing
    // In this step: since when the dataset's lock is waited for, and whether that was told.
    std::optional<std::chrono::steady_clock::time_point> waitingSince;
    bool toldWaiting = false;
    int series = 0; // startNewSeries steps done

    void run();
    void publish(bool stepDone);
    bool stillWaitingForLock();
};

void SeriesWriter::Shared::run() {
    for (;;) {
        std::function<void(Shared &)> step;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return stopping || !steps.empty(); });
            if (steps.empty())
                break; // stopping, and everything handed over is done
            step = std::move(steps.front());
            steps.pop_front();
        }
        waitingSince.reset();
        toldWaiting = false;
        step(*this);
        publish(true);
    }
    // Leaves the series as it stands, here rather than on the thread that lets the writer go.
    recorder.reset();
}

// Told once a step, while it waits, unless the lock comes at once (two stations that start a
// series together); no longer waited for once a step behind it waits too.
bool SeriesWriter::Shared::stillWaitingForLock() {
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    if (!waitingSince)
        waitingSince = now;
    if (!toldWaiting && now - *waitingSince >= 500ms) {
        toldWaiting = true;
        publish(false);
    }
    std::lock_guard lock(mutex);
    return steps.empty();
}

void SeriesWriter::Shared::publish(bool stepDone) {
    RecorderStatus now;
    if (recorder) {
        now = {
            .folder = recorder->folder(),
            .filePath = recorder->filePath(),
            .rowsOutcome = recorder->rowsOutcome(),
            .abandonedFile = recorder->abandonedFile(),
            .abandonedFileVanished = recorder->abandonedFileVanished(),
            .datasetOutcome = recorder->datasetOutcome(),
            .labels = recorder->labels(),
            .seriesStarted = recorder->seriesStarted(),
            .allRowsSaved = recorder->allRowsSaved(),
            .savedRows = recorder->savedRows(),
        };
    }
    now.series = series;
    std::lock_guard lock(mutex);
    status = std::move(now);
    if (stepDone)
        --pending;
    changed.notify_all();
    // Posted to the window's thread; under the lock, so the owner cannot go meanwhile.
    if (owner)
        Q_EMIT owner->statusChanged();
}

SeriesWriter::SeriesWriter(std::function<QDateTime()> clock, std::chrono::milliseconds lockPatience,
                           QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()) {
    m_shared->clock = std::move(clock);
    m_shared->lockPatience = lockPatience;
    m_shared->owner = this;
    m_thread = std::thread([shared = m_shared] { shared->run(); });
}

SeriesWriter::~SeriesWriter() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void SeriesWriter::hand(std::function<void(Shared &)> step) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->steps.push_back(std::move(step));
    ++m_shared->pending;
    m_shared->changed.notify_all();
}

void SeriesWriter::append(const QString &folder, const SeriesSetup &setup,
                          const RecordedMeasurement &row) {
    hand([folder, setup, row](Shared &shared) {
        // Another folder takes effect at a series' first row: a series stays in one folder.
        if (!shared.recorder ||
            (!shared.recorder->seriesStarted() && shared.recorder->folder() != folder)) {
            shared.recorder.reset(); // the last one's file closed first
            shared.recorder.emplace(
                folder, [&shared] { return shared.setup; }, shared.clock,
                LockWait{.patience = shared.lockPatience,
                         .stillWaiting = [&shared] { return shared.stillWaitingForLock(); }});
        }
        if (!shared.recorder->seriesStarted())
            shared.setup = setup;
        // Told through the status published after each step, not here.
        static_cast<void>(shared.recorder->append(row));
    });
}

void SeriesWriter::endSeries(const SeriesEnd &end) {
    hand([end](Shared &shared) {
        if (shared.recorder)
            shared.recorder->endSeries(end);
    });
}

void SeriesWriter::startNewSeries() {
    hand([](Shared &shared) {
        if (shared.recorder)
            shared.recorder->startNewSeries();
        ++shared.series;
    });
}

void SeriesWriter::checkFileIsThere() {
    hand([](Shared &shared) {
        if (shared.recorder)
            shared.recorder->checkFileIsThere();
    });
}

RecorderStatus SeriesWriter::status() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->status;
}

int SeriesWriter::pending() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->pending;
}

bool SeriesWriter::waitUntilDone(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->changed.wait_for(lock, timeout, [this] { return m_shared->pending == 0; });
}

void SeriesWriter::abandon() {
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        m_shared->stopping = true;
        m_shared->changed.notify_all();
    }
    if (m_thread.joinable())
        m_thread.detach();
}
