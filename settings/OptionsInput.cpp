#include "settings/OptionsInput.h"

#include "settings/SettingsText.h"

#include <Qt>

namespace {

struct EditRule {
    std::int32_t defaultValue;
    std::int32_t maximum; // the minimum is 1
    const char *rangeMessage;
};

EditRule ruleFor(OptionEdit edit) {
    switch (edit) {
    case OptionEdit::DelayStart:
        return {1000, 100000, "Please enter value from 1 to 100000"};
    case OptionEdit::DelayEnd:
        return {10000, 1000000, "Please enter value from 1 to 1000000"};
    case OptionEdit::NumberOfMeasurements:
        break;
    }
    return {30, 1000, "Please enter value from 1 to 1000"};
}

} // namespace

EditOutcome readOptionEdit(OptionEdit edit, const QString &text, std::int32_t otherBound) {
    const EditRule rule = ruleFor(edit);
    EditOutcome outcome;
    outcome.value = parseIntegerText(text).value_or(rule.defaultValue);

    const bool ordered = edit == OptionEdit::DelayStart ? outcome.value < otherBound
                         : edit == OptionEdit::DelayEnd ? otherBound < outcome.value
                                                        : true;
    if (!ordered)
        outcome.message = QStringLiteral("'from' time must be less than 'to' time");
    else if (text.isEmpty() || outcome.value <= 0 || outcome.value > rule.maximum)
        outcome.message = QString::fromLatin1(rule.rangeMessage);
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
    if (textLength > 61)
        return KeyAction::Discard;
    // Keypad digits arrive as the same keys with the keypad modifier.
    return qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9 ? KeyAction::Pass : KeyAction::Discard;
}
