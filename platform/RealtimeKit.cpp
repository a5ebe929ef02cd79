// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/RealtimeKit.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace {

// The call blocks the thread asking, the one that runs the window: a service that does not
// answer must not freeze it for long.
constexpr int answerTimeoutMs = 1000;

bool call(const QString &method, const QVariantList &arguments) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.RealtimeKit1"),
                                       QStringLiteral("/org/freedesktop/RealtimeKit1"),
                                       QStringLiteral("org.freedesktop.RealtimeKit1"), method);
    message.setArguments(arguments);
    // QDBus::Block: no events are handled while waiting, so no input reaches the trial midway.
    return bus.call(message, QDBus::Block, answerTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

} // namespace

namespace RealtimeKit {

bool makeThreadRealtime(std::uint64_t thread, std::uint32_t priority) {
    return call(QStringLiteral("MakeThreadRealtime"),
                {QVariant::fromValue<qulonglong>(thread), QVariant::fromValue<uint>(priority)});
}

bool makeThreadHighPriority(std::uint64_t thread, std::int32_t nice) {
    return call(QStringLiteral("MakeThreadHighPriority"),
                {QVariant::fromValue<qulonglong>(thread), QVariant::fromValue<int>(nice)});
}

} // namespace RealtimeKit
