// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// What a step that can fail made, in the shape of Outcome: the value it made, or the reason it
// failed in words a user can read. As with Outcome, a failure always has its reason, and the
// result must be looked at.
template <typename T> class [[nodiscard]] Result {
public:
    // Done, with what the step made.
    Result(T value) : m_value(std::move(value)) {}
    // Failed; an outcome that says done is no reason, and reads as an unknown failure.
    Result(Outcome failure) : m_outcome(failure.ok() ? Outcome::failed({}) : std::move(failure)) {}
    static Result failed(QString reason) { return Result(Outcome::failed(std::move(reason))); }

    bool ok() const { return m_value.has_value(); }
    // Why it failed; empty when it was done.
    const QString &reason() const { return m_outcome.reason(); }
    const Outcome &outcome() const { return m_outcome; }
    // What the step made; only when it was done.
    const T &value() const & {
        Q_ASSERT(ok());
        return *m_value;
    }
    T &&value() && {
        Q_ASSERT(ok());
        return std::move(*m_value);
    }

private:
    std::optional<T> m_value;
    Outcome m_outcome = Outcome::done();
};
