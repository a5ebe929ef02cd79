// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "experiment/TimeText.h"

#include <QLocale>

#include <charconv>
#include <cmath>

// base^exponent by repeated squaring, each product in extended precision: 10^-3 is one tenth
// times the square of one tenth.
static long double integerPower(long double base, int exponent) {
    if (exponent < 0)
        base = 1.0L / base;
    unsigned remaining =
        exponent < 0 ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
    long double result = 1.0L;
    while (remaining != 0) {
        if (remaining & 1u)
            result *= base;
        base *= base;
        remaining >>= 1;
    }
    return result;
}

long double roundTo(long double x, int digits) {
    const long double step = integerPower(10.0L, digits);
    // llrintl follows the current rounding mode: round to nearest, ties to even, by default.
    return static_cast<long double>(std::llrintl(x / step)) * step;
}

double elapsedToMilliseconds(long double elapsedSeconds) {
    return static_cast<double>(roundTo(elapsedSeconds * 1000.0L, -3));
}

QString formatNumber(double value, int significantDigits, const QString &decimalSeparator) {
    // to_chars is locale-independent (printf is not, once Qt has called setlocale).
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::general, significantDigits);
    QString text = QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
    text.replace(QLatin1Char('.'), decimalSeparator);
    return text;
}

QString systemDecimalSeparator() {
    return QLocale::system().decimalPoint();
}
