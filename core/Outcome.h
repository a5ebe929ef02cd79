// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

// What a step that can fail did, in the one shape every such step of the program returns: done,
// or failed with the reason in words a user can read ("cannot write /home/ann/a.csv: No space
// left on device"). It must be looked at: a failure is told, never dropped by accident. A step
// that makes something returns it in the same shape, as a Result (Result.h).
class [[nodiscard]] Outcome {
public:
    static Outcome done() { return Outcome(); }
    // A failure always has its reason; an empty one is no reason to call it done.
    static Outcome failed(QString reason) {
        return Outcome(reason.isEmpty() ? QStringLiteral("unknown failure") : std::move(reason));
    }
    // Several steps that were all tried: done when each was, else every reason, in order.
    static Outcome all(std::initializer_list<Outcome> steps) {
        QStringList reasons;
        for (const Outcome &step : steps)
            if (!step.ok())
                reasons << step.reason();
        return reasons.isEmpty() ? done() : failed(reasons.join(QStringLiteral("; ")));
    }

    bool ok() const { return m_reason.isEmpty(); }
    // Why it failed; empty when it was done.
    const QString &reason() const { return m_reason; }

private:
    Outcome() = default;
    explicit Outcome(QString reason) : m_reason(std::move(reason)) {}

    QString m_reason;
};
