#pragma once

#include "settings/OptionsInput.h"

#include <QObject>

#include <cstdint>
#include <functional>

class QLineEdit;
struct MainFormDesign;
struct StateRecord;

// The Options page's behaviour: its three number edits (key filter, validation on leaving, the
// restore of a rejected value) and its check boxes. Every accepted change goes straight into the
// state record and the controls; the settings file is written only when the window closes.
class OptionsPage : public QObject {
    Q_OBJECT

public:
    // showMessage reports a rejected input in a modal message box and returns when it is closed.
    OptionsPage(const MainFormDesign &ui, StateRecord &state,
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

    const MainFormDesign &ui;
    StateRecord &m_state;
    std::function<void(const QString &)> m_showMessage;
    NumberEdit m_numberEdits[3];
    QLineEdit *m_enteredEdit = nullptr; // the number edit that has the focus
};
