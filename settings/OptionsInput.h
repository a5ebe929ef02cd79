// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

#include <cstdint>

// The rules of the Options page's three number edits, apart from the widgets.

enum class OptionEdit { DelayStart, DelayEnd, NumberOfMeasurements };

// Reading an edit's text as it is left: the value its variable takes, and the message when the
// input is rejected (empty when accepted). The default and the range admitted are the setting's
// in settingsSchema. Text that does not read counts as the default; the cross-check of the delay
// bounds comes before the range check, and the emptiness test looks at the text, not at the value.
struct EditOutcome {
    std::int32_t value = 0;
    QString message;
    bool accepted() const { return message.isEmpty(); }
};

// otherBound is the delay end for the start edit and the delay start for the end edit; the
// number of measurements ignores it.
EditOutcome readOptionEdit(OptionEdit edit, const QString &text, std::int32_t otherBound);

// What a key pressed in one of the edits does, by its key alone (modifiers are not consulted).
enum class KeyAction {
    Pass,            // the edit acts on the key as usual
    ValidateAndPass, // Enter: the edit's exit validation runs at once
    Discard,         // no effect at all
};

// Delete, Backspace, Left and Right always pass; Enter validates; digits of the main keyboard and
// the keypad pass while the text holds at most 61 characters; every other key is discarded.
KeyAction filterOptionKey(int qtKey, int textLength);
