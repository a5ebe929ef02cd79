// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "settings/OptionsInput.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QLineEdit;
class SeriesSession;
struct MainFormDesign;
struct Settings;
struct StateRecord;

// The Options page's behaviour: its three number edits (key filter, validation on leaving, the
// restore of a rejected value), its check boxes and the results folder. Every accepted change goes
// straight into the state record, the controls or the Data page; the settings file is written
// only when the window closes.
class OptionsPage : public QObject {
    Q_OBJECT

public:
    // showMessage reports a rejected input in a modal message box and returns when it is closed.
    // results takes the results folder chosen here.
    OptionsPage(const MainFormDesign &ui, StateRecord &state, SeriesSession &results,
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

    // "Choose...": a folder dialog that opens at the results folder.
    void ResultsFolderButtonClick();
    // The next series goes to folder; one that cannot be written is told at once, in a message.
    void chooseResultsFolder(const QString &folder);
    // The settings read at start, as the page's controls show them. A results folder the
    // settings name is tried at once, and one that cannot be written is told in a message as soon
    // as the window's event loop runs; the default (an empty setting) is tried at the series'
    // first row.
    void loadSettings(const Settings &settings);
    // What the settings file is to keep: empty while the folder is the per-user default.
    QString resultsFolderSetting() const { return m_resultsFolderSetting; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One number edit and the setting it edits.
    struct NumberEdit {
        QLineEdit *edit;
        OptionEdit kind;
        std::int32_t StateRecord::*variable;
        std::int32_t StateRecord::*saved;
        void (OptionsPage::*enter)();
        void (OptionsPage::*exit)();
        void (OptionsPage::*keyDown)(int &);
    };

    const NumberEdit *numberEditFor(QObject *object) const;
    void enter(const NumberEdit &edit);
    void exit(const NumberEdit &edit);
    void keyDown(const NumberEdit &edit, int &key);
    // The Data page takes the folder the setting names; returns why it cannot be written, when
    // tried.
    QString useResultsFolder(bool tryIt);
    void loadResultsFolder(const QString &setting);
    void showResultsFolder(const QString &problem);

    const MainFormDesign &ui;
    StateRecord &m_state;
    SeriesSession &m_results;
    std::function<void(const QString &)> m_showMessage;
    NumberEdit m_numberEdits[3];
    QLineEdit *m_enteredEdit = nullptr; // the number edit that has the focus
    QString m_resultsFolderSetting;
};
