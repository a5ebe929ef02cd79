// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CpuFrequencyPolicy.h"

// Hands the kernel's CPU directory to cpuFrequencyPolicyInSysfs, which determines the policy.
CpuFrequencyPolicy cpuFrequencyPolicy() {
    return cpuFrequencyPolicyInSysfs(QStringLiteral("/sys/devices/system/cpu"));
}
