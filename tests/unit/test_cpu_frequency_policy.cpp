// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CpuFrequencyPolicy.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Turns short CPU descriptions into a folder of small files and checks what clock policy is read
// back from it. Each data row gives the CPUs, the expected kind and the expected text; makeCpuTree
// writes the CPUs below a temporary folder, and cpuFrequencyPolicyInSysfs gets that folder as its
// root in place of the system's own. Two further tests cover a root that does not exist and the
// computer the test runs on. Kind has to be a metatype because the rows carry it in a test data
// column.
Q_DECLARE_METATYPE(CpuFrequencyPolicy::Kind)

namespace {

using Kind = CpuFrequencyPolicy::Kind;

// A folder laid out as /sys/devices/system/cpu: cpu0, cpu1, ... from the CPUs given, each
// "governor driver", "governor" (no scaling_driver file), "offline governor driver", or "-" (no
// cpufreq folder); beside them what the real folder has too (cpufreq/policy0, cpuidle, online).
bool makeCpuTree(const QString &root, const QStringList &cpus) {
    QDir dir(root);
    // These entries are there to be passed over: cpufreq and cpuidle start like a CPU's folder but
    // carry no number. Counting policy0 would bring in a governor "x", which no row expects, and
    // 0-63 names more CPUs than any row makes.
    if (!dir.mkpath(QStringLiteral("cpufreq/policy0")) || !dir.mkpath(QStringLiteral("cpuidle")) ||
        !setContents(dir.filePath(QStringLiteral("online")), "0-63\n") ||
        !setContents(dir.filePath(QStringLiteral("cpufreq/policy0/scaling_governor")), "x\n"))
        return false;
    for (qsizetype n = 0; n < cpus.size(); ++n) {
        const QString cpu = QStringLiteral("cpu%1").arg(n);
        // The split gives at least one word, so first() is valid even for an empty entry.
        QStringList words = cpus[n].split(u' ');
        if (!dir.mkpath(cpu))
            return false;
        // The prefix goes before the governor is read: "offline powersave acpi-cpufreq" leaves
        // powersave first and acpi-cpufreq second. Such a CPU still gets its governor files, so
        // only the 0 in its online file sets it apart.
        const bool offline = words.first() == QLatin1String("offline");
        if (offline)
            words.removeFirst();
        // cpu0 usually cannot go offline and has no online file.
        if ((n > 0 || offline) &&
            !setContents(dir.filePath(cpu + QStringLiteral("/online")), offline ? "0\n" : "1\n"))
            return false;
        // Skipped only after the folder and its online file are made, so the CPU exists and lacks
        // nothing but cpufreq.
        if (words.first() == QLatin1String("-"))
            continue;
        const QString freq = cpu + QStringLiteral("/cpufreq");
        if (!dir.mkpath(freq) ||
            !setContents(dir.filePath(freq + QStringLiteral("/scaling_governor")),
                         words.first().toLatin1() + '\n'))
            return false;
        if (words.size() > 1 && !setContents(dir.filePath(freq + QStringLiteral("/scaling_driver")),
                                             words[1].toLatin1() + '\n'))
            return false;
    }
    // An early false leaves a half-made tree, so the caller has to check the result before reading
    // a policy from it.
    return true;
}

} // namespace

class TestCpuFrequencyPolicy : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromTheCpufreqFiles_data() {
        QTest::addColumn<QStringList>("cpus");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("text");
        // Lists from this can be joined with +, and their order gives the CPU numbers: same(4, a)
        // + same(4, b) makes cpu0 to cpu3 of a and cpu4 to cpu7 of b.
        const auto same = [](int count, const QString &cpu) { return QStringList(count, cpu); };
        QTest::newRow("performance everywhere")
            << same(4, QStringLiteral("performance acpi-cpufreq")) << Kind::Performance
            << QStringLiteral("performance");
        QTest::newRow("performance of intel_pstate")
            << same(2, QStringLiteral("performance intel_pstate")) << Kind::Performance
            << QStringLiteral("performance");
        QTest::newRow("schedutil") << same(8, QStringLiteral("schedutil acpi-cpufreq"))
                                   << Kind::Adaptive << QStringLiteral("schedutil");
        QTest::newRow("ondemand") << same(2, QStringLiteral("ondemand acpi-cpufreq"))
                                  << Kind::Adaptive << QStringLiteral("ondemand");
        QTest::newRow("conservative") << same(2, QStringLiteral("conservative cpufreq-dt"))
                                      << Kind::Adaptive << QStringLiteral("conservative");
        // The same governor name gives different kinds depending on the driver, so the expected
        // text names the driver for powersave, while schedutil or ondemand stand alone.
        QTest::newRow("powersave of intel_pstate: its own, adaptive")
            << same(4, QStringLiteral("powersave intel_pstate")) << Kind::Adaptive
            << QStringLiteral("powersave (intel_pstate)");
        QTest::newRow("powersave of amd-pstate-epp: its own, adaptive")
            << same(4, QStringLiteral("powersave amd-pstate-epp")) << Kind::Adaptive
            << QStringLiteral("powersave (amd-pstate-epp)");
        QTest::newRow("powersave of acpi-cpufreq: the lowest clock")
            << same(4, QStringLiteral("powersave acpi-cpufreq")) << Kind::PowerSaving
            << QStringLiteral("powersave (acpi-cpufreq)");
        QTest::newRow("powersave of the passive amd-pstate: the generic governor")
            << same(4, QStringLiteral("powersave amd-pstate")) << Kind::PowerSaving
            << QStringLiteral("powersave (amd-pstate)");
        QTest::newRow("powersave of intel_pstate passive (intel_cpufreq)")
            << same(4, QStringLiteral("powersave intel_cpufreq")) << Kind::PowerSaving
            << QStringLiteral("powersave (intel_cpufreq)");
        QTest::newRow("powersave, no driver named")
            << same(2, QStringLiteral("powersave")) << Kind::PowerSaving
            << QStringLiteral("powersave");
        QTest::newRow("userspace") << same(2, QStringLiteral("userspace acpi-cpufreq"))
                                   << Kind::PowerSaving << QStringLiteral("userspace");
        QTest::newRow("a governor not known") << same(2, QStringLiteral("interactive cpufreq-dt"))
                                              << Kind::Unknown << QStringLiteral("interactive");
        QTest::newRow("one CPU") << same(1, QStringLiteral("performance")) << Kind::Performance
                                 << QStringLiteral("performance");
        // Counts appear only when the CPUs differ, and the word CPUs only after the first count.
        QTest::newRow("half and half")
            << (same(4, QStringLiteral("ondemand acpi-cpufreq")) +
                same(4, QStringLiteral("performance acpi-cpufreq")))
            << Kind::Adaptive << QStringLiteral("ondemand on 4 CPUs, performance on 4");
        // Ten CPUs in three groups: the single powersave one sets the kind, and the text runs from
        // weakest to strongest, not by CPU number or group size.
        QTest::newRow("the weakest decides, named first however few")
            << (same(6, QStringLiteral("performance acpi-cpufreq")) +
                same(1, QStringLiteral("powersave acpi-cpufreq")) +
                same(3, QStringLiteral("schedutil acpi-cpufreq")))
            << Kind::PowerSaving
            << QStringLiteral(
                   "powersave (acpi-cpufreq) on 1 CPU, schedutil on 3, performance on 6");
        QTest::newRow("a governor not known weighs below adaptive")
            << (same(2, QStringLiteral("schedutil")) + same(1, QStringLiteral("interactive")))
            << Kind::Unknown << QStringLiteral("interactive on 1 CPU, schedutil on 2");
        // Groups are keyed by governor and driver together: cpu0 and cpu2 are counted as one group
        // although cpu1 lies between them.
        QTest::newRow("two powersaves told apart by their drivers")
            << QStringList{QStringLiteral("powersave intel_pstate"),
                           QStringLiteral("powersave acpi-cpufreq"),
                           QStringLiteral("powersave intel_pstate")}
            << Kind::PowerSaving
            << QStringLiteral("powersave (acpi-cpufreq) on 1 CPU, powersave (intel_pstate) on 2");
        // Were the offline pair counted, the kind would be PowerSaving and the text would carry
        // counts.
        QTest::newRow("offline CPUs do not count")
            << (same(2, QStringLiteral("performance")) +
                same(2, QStringLiteral("offline powersave acpi-cpufreq")))
            << Kind::Performance << QStringLiteral("performance");
        QTest::newRow("CPUs without cpufreq do not count")
            << (same(1, QStringLiteral("schedutil")) + same(3, QStringLiteral("-")))
            << Kind::Adaptive << QStringLiteral("schedutil");
        // Unknown with an empty text means nothing was found; a governor that is not recognised is
        // Unknown too, but keeps its name.
        QTest::newRow("no cpufreq at all (a virtual machine, a container)")
            << same(4, QStringLiteral("-")) << Kind::Unknown << QString();
        QTest::newRow("no CPUs") << QStringList() << Kind::Unknown << QString();
        // Beyond cpu9, names sort as text: the counts must not care.
        QTest::newRow("twelve CPUs")
            << (same(10, QStringLiteral("performance")) + same(2, QStringLiteral("schedutil")))
            << Kind::Adaptive << QStringLiteral("schedutil on 2 CPUs, performance on 10");
    }
    void fromTheCpufreqFiles() {
        QFETCH(QStringList, cpus);
        // A new folder for each row, so no CPU of an earlier row remains to be counted.
        QTemporaryDir dir;
        QVERIFY(makeCpuTree(dir.path(), cpus));
        const CpuFrequencyPolicy policy = cpuFrequencyPolicyInSysfs(dir.path());
        // QTEST compares with the current row's column of that name, which is why only cpus is
        // fetched above.
        QTEST(policy.text, "text");
        QTEST(policy.kind, "kind");
    }

    // No folder at all: nothing known.
    void missingRoot() {
        QTemporaryDir dir;
        // The temporary folder exists but this child of it is never made.
        const CpuFrequencyPolicy policy =
            cpuFrequencyPolicyInSysfs(dir.filePath(QStringLiteral("missing")));
        QCOMPARE(policy.kind, Kind::Unknown);
        QCOMPARE(policy.text, QString());
    }

    // This computer's policy, where the system tells one, comes with the system's words for it.
    void thisComputer() {
        const CpuFrequencyPolicy policy = cpuFrequencyPolicy();
        // Both conditions are needed: an unrecognised governor is Unknown with a text and goes on
        // to the check, while a known kind without a text must fail there.
        if (policy.kind == Kind::Unknown && policy.text.isEmpty())
            QSKIP("this system does not tell its clock policy (no cpufreq in a virtual machine or "
                  "container; power calls that fail under Wine)");
        // The result depends on the machine, so it is logged and not compared with a fixed value.
        qInfo("this computer: %s", qPrintable(policy.text));
        QVERIFY(!policy.text.isEmpty());
    }
};

// No application object is created, so the calls tested here have to work without one.
QTEST_APPLESS_MAIN(TestCpuFrequencyPolicy)
#include "test_cpu_frequency_policy.moc"
