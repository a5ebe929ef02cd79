// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CpuFrequencyPolicy.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

using Kind = CpuFrequencyPolicy::Kind;

// The first line of a small sysfs file, trimmed; empty when it cannot be read.
QString firstLine(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readLine(256)).trimmed();
}

// Lower is weaker.
int strength(Kind kind) {
    switch (kind) {
    case Kind::PowerSaving:
        return 0;
    case Kind::Unknown:
        return 1;
    case Kind::Adaptive:
        return 2;
    case Kind::Performance:
        return 3;
    }
    return 1;
}

// One CPU's policy: its kind and what it is called.
std::pair<Kind, QString> cpuPolicy(const QString &governor, const QString &driver) {
    if (governor == QLatin1String("performance"))
        return {Kind::Performance, governor};
    if (governor == QLatin1String("schedutil") || governor == QLatin1String("ondemand") ||
        governor == QLatin1String("conservative"))
        return {Kind::Adaptive, governor};
    if (governor == QLatin1String("powersave")) {
        // In their active mode these drivers have a powersave of their own that still lets the
        // processor raise its clock as load comes; the generic governor of that name, which the
        // others run, holds the lowest clock.
        const bool ownPolicy =
            driver == QLatin1String("intel_pstate") || driver == QLatin1String("amd-pstate-epp");
        const QString text =
            driver.isEmpty() ? governor : QStringLiteral("%1 (%2)").arg(governor, driver);
        return {ownPolicy ? Kind::Adaptive : Kind::PowerSaving, text};
    }
    if (governor == QLatin1String("userspace"))
        return {Kind::PowerSaving, governor};
    return {Kind::Unknown, governor};
}

} // namespace

CpuFrequencyPolicy cpuFrequencyPolicyInSysfs(const QString &cpuRoot) {
    static const QRegularExpression cpuName(QStringLiteral("^cpu[0-9]+$"));
    const QDir root(cpuRoot);
    // What each policy is called, with its kind and how many CPUs have it.
    std::map<QString, std::pair<Kind, int>> policies;
    for (const QString &cpu : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!cpuName.match(cpu).hasMatch())
            continue;
        const QString folder = root.filePath(cpu);
        // An offline CPU runs nothing; cpu0 often has no "online" file at all.
        if (firstLine(folder + QStringLiteral("/online")) == QLatin1String("0"))
            continue;
        const QString governor = firstLine(folder + QStringLiteral("/cpufreq/scaling_governor"));
        if (governor.isEmpty())
            continue;
        const auto [kind, text] =
            cpuPolicy(governor, firstLine(folder + QStringLiteral("/cpufreq/scaling_driver")));
        auto &entry = policies[text];
        entry.first = kind;
        ++entry.second;
    }
    if (policies.empty())
        return {};
    std::vector<std::pair<QString, std::pair<Kind, int>>> sorted(policies.begin(), policies.end());
    // The weakest first, then the most CPUs, then by name.
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) {
        if (strength(a.second.first) != strength(b.second.first))
            return strength(a.second.first) < strength(b.second.first);
        if (a.second.second != b.second.second)
            return a.second.second > b.second.second;
        return a.first < b.first;
    });
    CpuFrequencyPolicy policy{.kind = sorted.front().second.first, .text = sorted.front().first};
    if (sorted.size() == 1)
        return policy;
    QStringList parts;
    for (const auto &[text, entry] : sorted)
        parts << QStringLiteral("%1 on %2").arg(text).arg(entry.second);
    parts.first() +=
        sorted.front().second.second == 1 ? QStringLiteral(" CPU") : QStringLiteral(" CPUs");
    policy.text = parts.join(QStringLiteral(", "));
    return policy;
}
