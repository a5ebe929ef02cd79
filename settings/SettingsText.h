// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The text forms of the values kept in the settings file: integers, booleans and colours.

// A signed 32-bit integer: optional leading spaces or tabs, an optional "+" or "-", then decimal
// digits, or hexadecimal digits after "$", "0x" or "x" (x in either case), octal digits after "&",
// base-2 digits after "%"; nothing may follow. nullopt when the text does not read.
//
// The sign comes before the prefix ("-$10" is -16; "$-10" does not read). Only ASCII digits count.
// Leading zeros are allowed in every base.
// - Decimal: the signed value must lie in -2147483648..2147483647.
// - Hexadecimal, octal, base 2: the digits are a 32-bit pattern, read in two's complement, like
//   Pascal-style integer readers do: any value up to 32 bits of digits reads ("$FFFFFFFF" is -1,
//   "$80000000" is -2147483648), one more bit does not ("$100000000"). A "-" then negates the
//   pattern modulo 2^32 ("-$FFFFFFFF" is 1, "-$80000000" stays -2147483648).
std::optional<std::int32_t> parseIntegerText(QStringView text);

// A non-empty value is true when its first character is "1", else false ("true", "yes" and "0"
// are false); an empty value gives defaultValue.
bool parseBooleanText(QStringView text, bool defaultValue);

// Colours are 32-bit values, low byte red, then green, then blue (white 16777215 = $00FFFFFF).
// A top byte of 0 marks an RGB colour; clNone is $1FFFFFFF, clDefault $20000000 and the system
// colours are $80000000 plus the classic Windows system colour index (clBtnFace is $8000000F).
using ColourValue = std::uint32_t;

// A colour name from the colour-name table (letter case ignored) or an integer text, whose 32 bits
// are the colour ("-1" is $FFFFFFFF); nullopt otherwise ("white", "99999999999").
std::optional<ColourValue> parseColourText(QStringView text);

// The colour's name when the table has one for that exact value (the first such name, so
// $8000000F is "clBtnFace", not its alias "cl3DFace"), otherwise "$" and eight upper-case hex
// digits ($000080FF for red 255, green 128, blue 0).
QString colourDisplayForm(ColourValue colour);

// Conversions for the colour picker: only values whose top byte is 0 are RGB colours.
// nullopt for system colours, clNone, clDefault and any other top byte != 0.
std::optional<QColor> rgbColour(ColourValue colour);
// The colour's red, green and blue; alpha is dropped. An invalid QColor gives black.
ColourValue colourValue(const QColor &colour);
