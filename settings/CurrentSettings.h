// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/SeriesSettings.h"
#include "settings/Settings.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <cstdint>

// The settings in force while the program runs, kept once: read from the settings file at start
// (replace), shown and changed by the pages, written back at close (values). Each key has its
// setter; those a control or the series follows also a change signal, emitted only when the value
// really changes, so that nothing needs a copy of its own. The trial engine asks for the number of
// measurements and the delay's bounds when it needs them, through SeriesSettings.
class CurrentSettings : public QObject, public SeriesSettings {
    Q_OBJECT

public:
    // The schema's defaults.
    explicit CurrentSettings(QObject *parent = nullptr) : QObject(parent) {}

    const Settings &values() const { return m_values; }
    std::int32_t numberOfMeasurements() const override { return m_values.number_of_measurements; }
    std::int32_t delayForStimulusShowupStart() const override {
        return m_values.delay_for_stimulus_showup_start;
    }
    std::int32_t delayForStimulusShowupEnd() const override {
        return m_values.delay_for_stimulus_showup_end;
    }
    // Every key at once (as read from the file): a signal for each value that changed.
    void replace(const Settings &values);

    void setNumberOfMeasurements(std::int32_t value);
    void setDelayForStimulusShowupStart(std::int32_t ms);
    void setDelayForStimulusShowupEnd(std::int32_t ms);
    void setShowInstructions(bool value);
    void setShowFixationPoint(bool value);
    void setAutoViewDataTable(bool value);
    void setShowVirtualMouseButtons(bool value);
    void setStimulusColor(const QColor &value);
    void setAutoSaveResults(bool value);
    // The setting as the file keeps it: empty for the per-user default.
    void setResultsFolder(const QString &value);

Q_SIGNALS:
    void showInstructionsChanged(bool value);
    void showFixationPointChanged(bool value);
    void autoViewDataTableChanged(bool value);
    void showVirtualMouseButtonsChanged(bool value);
    void stimulusColorChanged(const QColor &value);
    void autoSaveResultsChanged(bool value);
    void resultsFolderChanged(const QString &value);

private:
    template <typename T, typename Signal>
    void assign(T Settings::*member, const T &value, Signal changed) {
        if (m_values.*member == value)
            return;
        m_values.*member = value;
        Q_EMIT(this->*changed)(value);
    }

    Settings m_values;
};
