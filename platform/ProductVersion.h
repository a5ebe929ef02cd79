// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// The product version the About page shows. On Windows it is the executable's own version
// resource (ProductVersion of the string table 040904E4, read through the version API), so the
// page says what Explorer's properties say; elsewhere, and where the resource cannot be read, the
// version the program was built as.
QString productVersion();
