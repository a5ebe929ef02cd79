// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/OptionsInput.h"

#include "settings/SettingsSchema.h"
#include "settings/SettingsText.h"

#include <Qt>

namespace {

// Checks what was typed into three number edits and decides which keys reach them, keeping no
// state between calls. The edit's kind selects a named setting, whose default and page range then
// drive the check of the text.
const SettingKey &keyOf(OptionEdit edit) {
    switch (edit) {
    case OptionEdit::DelayStart:
        return settingKey("delay_for_stimulus_showup_start");
    case OptionEdit::DelayEnd:
        return settingKey("delay_for_stimulus_showup_end");
    case OptionEdit::NumberOfMeasurements:
        break;
    }
    return settingKey("number_of_measurements");
}

} // namespace

EditOutcome readOptionEdit(OptionEdit edit, const QString &text, std::int32_t otherBound) {
    const SettingKey &key = keyOf(edit);
    EditOutcome outcome;
    // Filled in even when a message follows, so the caller gets a number for rejected text too.
    outcome.value = parseIntegerText(text).value_or(key.defaultValue);

    // Strict for both delays: with 500 as the other bound, 500 itself is refused.
    const bool ordered = edit == OptionEdit::DelayStart ? outcome.value < otherBound
                         : edit == OptionEdit::DelayEnd ? otherBound < outcome.value
                                                        : true;
    if (!ordered)
        outcome.message = QStringLiteral("'from' time must be less than 'to' time");
    else if (text.isEmpty() || !key.pageRange.contains(outcome.value))
        outcome.message = QStringLiteral("Please enter value from %1 to %2")
                              .arg(key.pageRange.minimum)
                              .arg(key.pageRange.maximum);
    return outcome;
}

KeyAction filterOptionKey(int qtKey, int textLength) {
    switch (qtKey) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Left:
    case Qt::Key_Right:
        return KeyAction::Pass;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return KeyAction::ValidateAndPass;
    default:
        break;
    }
    // The length is the one before the key acts, so at 61 characters one more digit still passes.
    // The editing keys have returned above, so a full edit can still be shortened.
    if (textLength > 61)
        return KeyAction::Discard;
    // Keypad digits arrive as the same keys with the keypad modifier.
    return qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9 ? KeyAction::Pass : KeyAction::Discard;
}
