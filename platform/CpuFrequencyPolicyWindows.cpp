// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/CpuFrequencyPolicy.h"

#include <QUuid>

#include <windows.h>

#include <powrprof.h>

#include <vector>

namespace {

using Kind = CpuFrequencyPolicy::Kind;

// Windows' own schemes, by their fixed GUIDs. A scheme a user or the maker made is a copy of
// one of these whose settings may have been changed: it is not known what it does.
struct KnownScheme {
    GUID guid;
    Kind kind;
    const wchar_t *name; // where the friendly name cannot be read
};
const KnownScheme knownSchemes[] = {
    {{0x8c5e7fda, 0xe8bf, 0x4a96, {0x9a, 0x85, 0xa6, 0xe2, 0x3a, 0x8c, 0x63, 0x5c}},
     Kind::Performance,
     L"High performance"},
    {{0xe9a42b02, 0xd5df, 0x448d, {0xaa, 0x00, 0x03, 0xf1, 0x47, 0x49, 0xeb, 0x61}},
     Kind::Performance,
     L"Ultimate performance"},
    {{0x381b4222, 0xf694, 0x41f0, {0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e}},
     Kind::Adaptive,
     L"Balanced"},
    {{0xa1841308, 0x3541, 0x4fab, {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}},
     Kind::PowerSaving,
     L"Power saver"},
};

// The scheme's name as the Control Panel shows it; empty when it cannot be read.
QString friendlyName(const GUID &scheme) {
    DWORD bytes = 0;
    if (PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t))
        return {};
    std::vector<UCHAR> buffer(bytes);
    if (PowerReadFriendlyName(nullptr, &scheme, nullptr, nullptr, buffer.data(), &bytes) !=
        ERROR_SUCCESS)
        return {};
    // The count includes the terminating null.
    return QString::fromWCharArray(reinterpret_cast<const wchar_t *>(buffer.data()),
                                   int(bytes / sizeof(wchar_t)))
        .section(QChar(u'\0'), 0, 0);
}

} // namespace

CpuFrequencyPolicy cpuFrequencyPolicy() {
    GUID *active = nullptr;
    if (PowerGetActiveScheme(nullptr, &active) != ERROR_SUCCESS || active == nullptr)
        return {};
    const GUID scheme = *active;
    LocalFree(active);
    CpuFrequencyPolicy policy;
    policy.text = friendlyName(scheme);
    for (const KnownScheme &known : knownSchemes) {
        if (IsEqualGUID(scheme, known.guid)) {
            policy.kind = known.kind;
            if (policy.text.isEmpty())
                policy.text = QString::fromWCharArray(known.name);
            return policy;
        }
    }
    // A scheme of its own, whose settings are not known: named, or else given by its GUID.
    if (policy.text.isEmpty())
        policy.text = QUuid(scheme).toString(QUuid::WithoutBraces);
    return policy;
}
