// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/DiskQuestion.h"

#include <QMetaObject>
#include <QObject>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

// Held by the thread too, so a thread left to a stalled disk can finish after its owner is gone.
struct DiskQuestion::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<std::function<void()>()> next; // the latest question not yet asked
    bool asking = false;                         // a question is with the disk
    bool stopping = false;
    QObject *receiver; // null once the owner is gone
    std::thread thread;

    void run();
};

void DiskQuestion::Shared::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        changed.wait(lock, [this] { return stopping || next; });
        if (stopping)
            return;
        const auto question = std::exchange(next, nullptr);
        asking = true;
        lock.unlock();
        std::function<void()> answer = question();
        lock.lock();
        asking = false;
        // Posted under the lock: the receiver cannot go meanwhile, and an event posted to it
        // goes with it.
        if (receiver && answer)
            QMetaObject::invokeMethod(receiver, std::move(answer), Qt::QueuedConnection);
    }
}

DiskQuestion::DiskQuestion(QObject *receiver) : m_shared(std::make_shared<Shared>()) {
    m_shared->receiver = receiver;
}

DiskQuestion::~DiskQuestion() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->receiver = nullptr;
    m_shared->stopping = true;
    m_shared->next = nullptr;
    m_shared->changed.notify_all();
    if (!m_shared->thread.joinable())
        return;
    // An idle thread ends at once; one the disk holds up is not waited for.
    const bool stalled = m_shared->asking;
    lock.unlock();
    if (stalled)
        m_shared->thread.detach();
    else
        m_shared->thread.join();
}

void DiskQuestion::ask(std::function<std::function<void()>()> question) {
    std::lock_guard lock(m_shared->mutex);
    m_shared->next = std::move(question);
    // Started at the first question: most sessions in a test never ask one.
    if (!m_shared->thread.joinable())
        m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
    m_shared->changed.notify_all();
}
