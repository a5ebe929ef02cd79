// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <functional>
#include <memory>

class QObject;

// A question about the disk (can a folder be written, does a label clash with the dataset's)
// answered on a thread of its own, so that the window's thread never waits for a disk or a share
// that stalls; the answer runs on the asking object's thread. Only the latest question counts: one
// asked while another waits takes its place, and the one the disk holds up is let finish (nothing
// can interrupt it) before the next is asked.
class DiskQuestion {
public:
    // Answers run on receiver's thread, while receiver lives.
    explicit DiskQuestion(QObject *receiver);
    // Never waits for a question the disk holds up: its thread is left to finish alone, and its
    // answer goes nowhere.
    ~DiskQuestion();
    DiskQuestion(const DiskQuestion &) = delete;
    DiskQuestion &operator=(const DiskQuestion &) = delete;

    // question runs on the thread; the answer it returns runs on receiver's thread.
    void ask(std::function<std::function<void()>()> question);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
