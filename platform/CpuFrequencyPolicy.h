// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// How the system sets the processors' clock, which decides how fast a thread that wakes up gets
// going: at full speed (performance), raised on demand within milliseconds (adaptive), or held
// low (power saving).
struct CpuFrequencyPolicy {
    enum class Kind { Performance, Adaptive, PowerSaving, Unknown };
    Kind kind = Kind::Unknown;
    // What the system calls it: "performance", "schedutil", "powersave (intel_pstate)",
    // "ondemand on 4 CPUs, performance on 4", "High performance", "Balanced"; empty when unknown.
    QString text;
};

// This computer's policy. Linux: the cpufreq governors of the online CPUs
// (cpuFrequencyPolicyInSysfs of /sys/devices/system/cpu). Windows: the active power scheme.
// Unknown, with no text, where the system does not tell (a virtual machine or a container without
// cpufreq; a Windows whose power calls fail).
CpuFrequencyPolicy cpuFrequencyPolicy();

// The policy that Linux's cpufreq files under cpuRoot (a folder like /sys/devices/system/cpu)
// describe: each online CPU's cpuN/cpufreq/scaling_governor, with its scaling_driver.
//
//   performance                                          Performance
//   schedutil, ondemand, conservative                    Adaptive
//   powersave of intel_pstate or amd-pstate-epp          Adaptive: these drivers' own policy,
//                                                        which lets the hardware raise the clock
//   powersave of another driver (acpi-cpufreq, the       PowerSaving: the lowest clock, held
//   passive amd-pstate, intel_cpufreq), userspace        or a clock set by hand
//   any other governor                                   Unknown, named
//
// Where CPUs differ, the weakest decides (power saving, then unknown, then adaptive) and the text
// says how many CPUs have which, the weakest first. No CPU with a cpufreq folder: Unknown, no text.
CpuFrequencyPolicy cpuFrequencyPolicyInSysfs(const QString &cpuRoot);
