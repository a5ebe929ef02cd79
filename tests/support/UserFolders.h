// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QtGlobal>

// The environment variables that move the per-user folders Qt gives (QStandardPaths'
// GenericConfigLocation and GenericDataLocation) to a folder of the test's own.
//
// On Linux they are XDG_CONFIG_HOME and XDG_DATA_HOME. On Windows both are %LOCALAPPDATA%, which
// the system takes from the registry; the Wine prefix the tests run in has it name
// %QUILLON_TEST_LOCALAPPDATA% (tests/windows/WinePrefix.cmake), so one variable moves both there.

#ifdef Q_OS_WIN
constexpr char configRootVariable[] = "QUILLON_TEST_LOCALAPPDATA";
constexpr char dataRootVariable[] = "QUILLON_TEST_LOCALAPPDATA";
constexpr bool configAndDataShareARoot = true;
#else
constexpr char configRootVariable[] = "XDG_CONFIG_HOME";
constexpr char dataRootVariable[] = "XDG_DATA_HOME";
constexpr bool configAndDataShareARoot = false;
#endif
