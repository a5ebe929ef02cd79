// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "platform/ProductVersion.h"

#include "version.h"

// A Linux executable carries no version resource.
QString productVersion() {
    return QStringLiteral(QUILLON_PRODUCT_VERSION);
}
