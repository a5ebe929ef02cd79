// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

// Everything the subject is told appears in the instruction label, in these words. Most line
// breaks carry a blank before them; the first text shown after start-up has none.
namespace InstructionTexts {

// Word for word the text of newSeries() apart from the blanks before the line breaks, so a change
// of wording belongs in both.
inline QString firstShown() {
    return QStringLiteral("Press left mouse button.\r\nKeep left mouse button pressed\r\n"
                          "until circle shows up.\r\nThen release left mouse button and press "
                          "right\r\nmouse button as quickly as you can.");
}

inline QString newSeries() {
    return QStringLiteral("Press left mouse button. \r\nKeep left mouse button pressed \r\n"
                          "until circle shows up. \r\nThen release left mouse button and press "
                          "right \r\nmouse button as quickly as you can.");
}

// The text of newSeries() without its first sentence, as the button is already down. leftPress()
// has it repainted before it starts the delay stopwatch, so drawing it takes nothing from the
// delay.
inline QString leftPressed() {
    return QStringLiteral("Keep left mouse button pressed \r\nuntil circle shows up. \r\n"
                          "Then release left mouse button and press right \r\n"
                          "mouse button as quickly as you can.");
}

// Set by leftRelease() when a trial is pending and its circle has not come. step_data_point stays
// as it is, so the repeated trial fills the same table row.
inline QString prematureRelease() {
    return QStringLiteral("Visual stimulus has not shown up yet \r\nwhen you have released mouse "
                          "button. \r\nPress left mouse button to repeat.");
}

// Takes the place of reactionTimes() after the last row: with 10 measurements, the tenth row
// raises step_data_point to 11, which exceeds 10.
inline QString seriesCompleted() {
    return QStringLiteral(
        "Reaction time measurements completed. \r\nUse data table to view measured data.");
}

// Takes times already formatted: rightPress() passes the same two strings to the result row, so
// caption and table cannot differ.
inline QString reactionTimes(const QString &visualTime, const QString &secondButtonTime) {
    return QStringLiteral("Reaction times are: \r\n") + visualTime +
           QStringLiteral(" ms (visual stimulus) ") + QStringLiteral("\r\n") + secondButtonTime +
           QStringLiteral(" ms (second button) ") + QStringLiteral("\r\n") +
           QStringLiteral("Press left mouse button for next measurement.");
}

} // namespace InstructionTexts
