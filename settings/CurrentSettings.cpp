// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "settings/CurrentSettings.h"

#include "settings/SettingsSchema.h"

// Keeps the settings in force and tells followers about changes. The number of measurements and
// the two delay bounds are stored without a signal; the other setters go through assign, which
// compares, stores and only then emits. replace runs through these same setters, with the silent
// three first, so a slot called during it already finds those new, while keys further down the
// list may still hold their old values.
void CurrentSettings::replace(const Settings &values) {
    setNumberOfMeasurements(values.number_of_measurements);
    setDelayForStimulusShowupStart(values.delay_for_stimulus_showup_start);
    setDelayForStimulusShowupEnd(values.delay_for_stimulus_showup_end);
    setShowInstructions(values.show_instructions);
    setShowFixationPoint(values.show_fixation_point);
    setAutoViewDataTable(values.auto_view_data_table);
    setShowVirtualMouseButtons(values.show_virtual_mouse_buttons);
    setStimulusColor(values.stimulus_color);
    setAutoSaveResults(values.auto_save_results);
    setResultsFolder(values.results_folder);
}
// Every key of the schema is taken above: one added there needs its setter here.
static_assert(std::size(settingsSchema) == 10);

// Read when they are needed (the engine asks at each press and recording): nothing follows them.
void CurrentSettings::setNumberOfMeasurements(std::int32_t value) {
    m_values.number_of_measurements = value;
}
// The bounds are stored one at a time: replacing 1000 to 2000 by 3000 to 4000 passes through 3000
// to 2000. No signal is emitted between the two calls in replace.
void CurrentSettings::setDelayForStimulusShowupStart(std::int32_t ms) {
    m_values.delay_for_stimulus_showup_start = ms;
}
void CurrentSettings::setDelayForStimulusShowupEnd(std::int32_t ms) {
    m_values.delay_for_stimulus_showup_end = ms;
}
void CurrentSettings::setShowInstructions(bool value) {
    assign(&Settings::show_instructions, value, &CurrentSettings::showInstructionsChanged);
}
void CurrentSettings::setShowFixationPoint(bool value) {
    assign(&Settings::show_fixation_point, value, &CurrentSettings::showFixationPointChanged);
}
void CurrentSettings::setAutoViewDataTable(bool value) {
    assign(&Settings::auto_view_data_table, value, &CurrentSettings::autoViewDataTableChanged);
}
void CurrentSettings::setShowVirtualMouseButtons(bool value) {
    assign(&Settings::show_virtual_mouse_buttons, value,
           &CurrentSettings::showVirtualMouseButtonsChanged);
}
void CurrentSettings::setStimulusColor(const QColor &value) {
    // QColor's comparison includes the colour model, so the same red given as HSV instead of RGB
    // counts as a change.
    assign(&Settings::stimulus_color, value, &CurrentSettings::stimulusColorChanged);
}
void CurrentSettings::setAutoSaveResults(bool value) {
    assign(&Settings::auto_save_results, value, &CurrentSettings::autoSaveResultsChanged);
}
void CurrentSettings::setResultsFolder(const QString &value) {
    // Compared as text: the same folder spelled with a trailing slash is a different value and is
    // signalled.
    assign(&Settings::results_folder, value, &CurrentSettings::resultsFolderChanged);
}
