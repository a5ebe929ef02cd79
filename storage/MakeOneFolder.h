// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "storage/SafeFile.h"

#include <QString>

// Each system's one step of createPrivateFolders: makes path, whose parent is there, with
// access.folderMode() and syncs the parent so the new entry lasts; a folder that cannot be given
// its mode, or whose parent does not sync, is removed again. Done too when a folder is there
// already.
Outcome makeOneFolder(const QString &path, const FileAccess &access);
