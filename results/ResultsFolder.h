// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT
#pragma once

#include "core/Outcome.h"

#include <QString>

// Where each series' results file goes: the folder the Options page names, by default
// Tarnwell/Quillon/results in the per-user data folder.

// The per-user default: $XDG_DATA_HOME (or ~/.local/share) on Linux, %LOCALAPPDATA% on Windows,
// then Tarnwell/Quillon/results.
QString defaultResultsFolder();

// The folder the results_folder setting names: empty names the default, and a relative path
// counts from the home folder, never from wherever the program was started.
QString resultsFolderFor(const QString &setting);

// The setting for a folder the user chose: empty for the default, so that choosing it writes
// nothing new to the settings file and the default follows the data folder wherever it moves.
QString settingForResultsFolder(const QString &folder);

// Whether a results file can be created in folder now, found out by doing it: the folder is
// created with its parents (each the user's alone, as the results files need), then a probe file
// is created in it and removed. Failed with where and why, in a user's words ("cannot create
// folder /data/results: /data is not a folder").
Outcome tryResultsFolder(const QString &folder);

// path is folder or lies below it, links followed: a file saved there would be part of the
// dataset. A path not made yet counts by the folders it would be in.
bool isInsideFolder(const QString &path, const QString &folder);

// What the user is told when folder, the one chosen or the settings name, cannot be written.
QString resultsFolderCannotBeWritten(const QString &folder, const QString &problem);
