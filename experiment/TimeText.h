#pragma once

#include <QString>

// Milliseconds from a stopwatch's seconds: x 1000 in extended precision, rounded to 0.001 ms.
double elapsedToMilliseconds(long double elapsedSeconds);

// Rounds x to a multiple of 10^digits (digits < 0 for decimals): the step is formed in extended
// precision, the quotient rounded to the nearest integer with ties to even.
long double roundTo(long double x, int digits);

// General number format: at most 15 significant digits, no trailing zeros, the given decimal
// separator (312.456, 198.7, 250, 0; 312,456 with a comma).
QString formatTime(double milliseconds, const QString &decimalSeparator);

// The decimal separator of the user's regional settings.
QString systemDecimalSeparator();
