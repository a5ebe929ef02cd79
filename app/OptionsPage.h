// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "settings/OptionsInput.h"

#include <QObject>

#include <cstdint>
#include <functional>

class CurrentSettings;
class QLineEdit;
class SeriesSession;
struct MainFormDesign;
struct Settings;

// The Options page's behaviour: its three number edits (key filter, validation on leaving, the
// restore of a rejected value), its check boxes, the stimulus colour and the results folder. It
// shows the settings and changes them: every accepted change goes straight into the settings,
// which the Experiment page and the series follow; the settings file is written only when the
// window closes.
class OptionsPage : public QObject {
    Q_OBJECT

public:
    // showMessage reports a rejected input in a modal message box and returns when it is closed.
    // results takes the results folder chosen here and tries it; the window tells when it cannot
    // be written.
    OptionsPage(const MainFormDesign &ui, CurrentSettings &settings, SeriesSession &results,
                std::function<void(const QString &)> showMessage, QObject *parent = nullptr);

    void TabItemOptionsShow();

    void DelayForStimulusShowupStartEditEnter();
    void DelayForStimulusShowupEndEditEnter();
    void NumberOfMeasurementsEditEnter();
    void DelayForStimulusShowupStartEditExit();
    void DelayForStimulusShowupEndEditExit();
    void NumberOfMeasurementsEditExit();
    // Key handlers: a key set to 0 is discarded.
    void DelayForStimulusShowupStartEditKeyDown(int &Key);
    void DelayForStimulusShowupEndEditKeyDown(int &Key);
    void NumberOfMeasurementsEditKeyDown(int &Key);

    void ShowInstructionsCheckBoxChange();
    void ShowFixationPointCheckBoxChange();
    void ShowVirtualMouseButtonsCheckBoxChange();
    // A new stimulus colour: the disc is drawn anew.
    void StimulurSLHColorPickerChange();

    // "Choose...": a folder dialog that opens at the results folder.
    void ResultsFolderButtonClick();
    // The next series goes to folder; one that cannot be written is told at once, in a message.
    void chooseResultsFolder(const QString &folder);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One number edit and the setting it edits.
    struct NumberEdit {
        QLineEdit *edit;
        OptionEdit kind;
        std::int32_t Settings::*setting;
        void (CurrentSettings::*set)(std::int32_t);
        void (OptionsPage::*enter)();
        void (OptionsPage::*exit)();
        void (OptionsPage::*keyDown)(int &);
        // The setting when the edit was entered: a rejected value goes back to it.
        std::int32_t saved = 0;
    };

    // The settings as the controls show them, and followed from now on.
    void showSettings();
    std::int32_t value(const NumberEdit &edit) const;
    NumberEdit *numberEditFor(QObject *object);
    void enter(NumberEdit &edit);
    void exit(NumberEdit &edit);
    void keyDown(NumberEdit &edit, int &key);
    // The folder the setting names, which the Data page takes, and what its last try found:
    // problem says why it cannot be written; NotYet while the session's thread tries it.
    enum class FolderTried { Answered, NotYet };
    void showResultsFolder(const QString &problem, FolderTried tried = FolderTried::Answered);

    const MainFormDesign &ui;
    CurrentSettings &m_settings;
    SeriesSession &m_results;
    std::function<void(const QString &)> m_showMessage;
    NumberEdit m_numberEdits[3];
    QLineEdit *m_enteredEdit = nullptr; // the number edit that has the focus
};
