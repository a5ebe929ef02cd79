// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "results/RecorderStatus.h"
#include "results/SeriesRecorder.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <thread>

// Keeps the series on disk from a thread of its own, so the window's thread never waits for a
// disk or a share: a row handed over is written and synced there, after every row before it,
// while the next trial runs. Nothing is dropped when the disk falls behind: the steps wait in
// order. After each step statusChanged() is emitted (from the writer's thread: connect to it
// queued, or automatically from a QObject of the window's thread) and status() holds its outcome;
// also once a step has waited half a second for another station's lock on the dataset, which it
// stops waiting for as soon as another step is handed over, so that no row waits behind it.
//
// The rows' safety is the recorder's (SeriesRecorder.h): a series goes into the folder it was
// first handed, and a series started in another folder makes a recorder for it.
class SeriesWriter : public QObject {
    Q_OBJECT

public:
    // lockPatience: how long a step waits at most for the dataset's lock (LockWait).
    explicit SeriesWriter(std::function<QDateTime()> clock = &QDateTime::currentDateTime,
                          std::chrono::milliseconds lockPatience = LockWait().patience,
                          QObject *parent = nullptr);
    // Finishes every step handed over (unless abandoned), then stops the thread.
    ~SeriesWriter() override;
    SeriesWriter(const SeriesWriter &) = delete;
    SeriesWriter &operator=(const SeriesWriter &) = delete;

    // A row of the series; setup and folder count at the series' first row only.
    void append(const QString &folder, const SeriesSetup &setup, const RecordedMeasurement &row);
    void endSeries(const SeriesEnd &end);
    void startNewSeries();
    // Rows already synced are checked to be still in their file (SeriesRecorder::checkFileIsThere).
    void checkFileIsThere();

    // As of the last step finished: of an earlier series while a startNewSeries is pending.
    RecorderStatus status() const;
    // Steps handed over and not yet finished.
    int pending() const;
    // Waits up to timeout for every step handed over; true when none is left.
    bool waitUntilDone(std::chrono::milliseconds timeout) const;
    // The destructor stops waiting for a disk that does not answer: the thread is left to finish
    // on its own, and nothing it does afterwards is told.
    void abandon();

Q_SIGNALS:
    void statusChanged();

private:
    struct Shared;
    void hand(std::function<void(Shared &)> step);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
