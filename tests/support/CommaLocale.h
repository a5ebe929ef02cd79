// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QLocale>

#include <clocale>

// A German locale for Qt and for C, for as long as it lives: numbers written for files must keep
// their "." under it.
struct CommaLocale {
    CommaLocale() {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        std::setlocale(LC_ALL, "de_DE.UTF-8"); // where installed
    }
    ~CommaLocale() {
        QLocale::setDefault(QLocale::c());
        std::setlocale(LC_ALL, "C");
    }
    CommaLocale(const CommaLocale &) = delete;
    CommaLocale &operator=(const CommaLocale &) = delete;
};
