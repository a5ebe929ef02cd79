// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Milliseconds from a stopwatch's seconds: x 1000 in extended precision, rounded to 0.001 ms.
double elapsedToMilliseconds(long double elapsedSeconds);

// Rounds x to a multiple of 10^digits (digits < 0 for decimals): the step is formed in extended
// precision, the quotient rounded to the nearest integer with ties to even.
long double roundTo(long double x, int digits);

// General number format: at most significantDigits digits, no trailing zeros, the given decimal
// separator; an exponent only where the digits do not suffice.
QString formatNumber(double value, int significantDigits, const QString &decimalSeparator);

// A recorded time: the general format with 15 significant digits (312.456, 198.7, 250, 0;
// 312,456 with a comma).
inline QString formatTime(double milliseconds, const QString &decimalSeparator) {
    return formatNumber(milliseconds, 15, decimalSeparator);
}

// A figure drawn from recorded times (a median, a mean, a sync's time), rounded to the tables'
// last digit, 0.001 ms.
inline QString formatRoundedTime(double milliseconds, const QString &decimalSeparator) {
    return formatTime(static_cast<double>(roundTo(milliseconds, -3)), decimalSeparator);
}

// The decimal separator of the user's regional settings.
QString systemDecimalSeparator();
