// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/OptionsPage.h"

#include "app/MainFormDesign.h"
#include "app/SLHColorPicker.h"
#include "results/ResultsFolder.h"
#include "results/SeriesSession.h"
#include "settings/CurrentSettings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>

#include <utility>

OptionsPage::OptionsPage(const MainFormDesign &design, CurrentSettings &settings,
                         SeriesSession &results, std::function<void(const QString &)> showMessage,
                         QObject *parent)
    : QObject(parent), ui(design), m_settings(settings), m_results(results),
      m_showMessage(std::move(showMessage)),
      m_numberEdits{
          {ui.DelayForStimulusShowupStartEdit, OptionEdit::DelayStart,
           &Settings::delay_for_stimulus_showup_start,
           &CurrentSettings::setDelayForStimulusShowupStart,
           &OptionsPage::DelayForStimulusShowupStartEditEnter,
           &OptionsPage::DelayForStimulusShowupStartEditExit,
           &OptionsPage::DelayForStimulusShowupStartEditKeyDown},
          {ui.DelayForStimulusShowupEndEdit, OptionEdit::DelayEnd,
           &Settings::delay_for_stimulus_showup_end, &CurrentSettings::setDelayForStimulusShowupEnd,
           &OptionsPage::DelayForStimulusShowupEndEditEnter,
           &OptionsPage::DelayForStimulusShowupEndEditExit,
           &OptionsPage::DelayForStimulusShowupEndEditKeyDown},
          {ui.NumberOfMeasurementsEdit, OptionEdit::NumberOfMeasurements,
           &Settings::number_of_measurements, &CurrentSettings::setNumberOfMeasurements,
           &OptionsPage::NumberOfMeasurementsEditEnter, &OptionsPage::NumberOfMeasurementsEditExit,
           &OptionsPage::NumberOfMeasurementsEditKeyDown},
      } {
    for (const NumberEdit &edit : m_numberEdits)
        edit.edit->installEventFilter(this);
    connect(ui.PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        if (this->ui.PageControl1->widget(index) == this->ui.TabItemOptions)
            TabItemOptionsShow();
    });
    showSettings();
    connect(ui.ShowInstructionsCheckBox, &QCheckBox::toggled, this,
            &OptionsPage::ShowInstructionsCheckBoxChange);
    connect(ui.ShowFixationPointCheckBox, &QCheckBox::toggled, this,
            &OptionsPage::ShowFixationPointCheckBoxChange);
    connect(ui.ShowVirtualMouseButtonsCheckBox, &QCheckBox::toggled, this,
            &OptionsPage::ShowVirtualMouseButtonsCheckBoxChange);
    connect(ui.AutoViewDataTableCheckBox, &QCheckBox::toggled, &m_settings,
            &CurrentSettings::setAutoViewDataTable);
    connect(ui.AutoSaveResultsCheckBox, &QCheckBox::toggled, &m_settings,
            &CurrentSettings::setAutoSaveResults);
    connect(ui.StimulurSLHColorPicker, &SLHColorPicker::colorChanged, this,
            &OptionsPage::StimulurSLHColorPickerChange);
    connect(ui.ResultsFolderButton, &QPushButton::clicked, this,
            &OptionsPage::ResultsFolderButtonClick);
    // As tried last, at start or at the series' first row, and as each try answers.
    showResultsFolder(m_results.state().folderOutcome.reason());
    connect(&m_results, &SeriesSession::resultsFolderChecked, this,
            [this](const QString &, const QString &problem) { showResultsFolder(problem); });
    // Made while the page is in front: it missed being shown.
    if (ui.PageControl1->currentWidget() == ui.TabItemOptions)
        TabItemOptionsShow();
}

void OptionsPage::showSettings() {
    const Settings &now = m_settings.values();
    const struct {
        QCheckBox *box;
        bool value;
        void (CurrentSettings::*changed)(bool);
    } boxes[] = {
        {ui.ShowInstructionsCheckBox, now.show_instructions,
         &CurrentSettings::showInstructionsChanged},
        {ui.ShowFixationPointCheckBox, now.show_fixation_point,
         &CurrentSettings::showFixationPointChanged},
        {ui.ShowVirtualMouseButtonsCheckBox, now.show_virtual_mouse_buttons,
         &CurrentSettings::showVirtualMouseButtonsChanged},
        {ui.AutoViewDataTableCheckBox, now.auto_view_data_table,
         &CurrentSettings::autoViewDataTableChanged},
        {ui.AutoSaveResultsCheckBox, now.auto_save_results,
         &CurrentSettings::autoSaveResultsChanged},
    };
    for (const auto &[box, value, changed] : boxes) {
        box->setChecked(value);
        connect(&m_settings, changed, box, &QCheckBox::setChecked);
    }
    const auto showColour = [this](const QColor &colour) {
        // The disc is drawn in this colour already: setting it must not draw it again.
        const QSignalBlocker detached(ui.StimulurSLHColorPicker);
        ui.StimulurSLHColorPicker->setSelectedColor(colour);
    };
    showColour(now.stimulus_color);
    connect(&m_settings, &CurrentSettings::stimulusColorChanged, this, showColour);
}

std::int32_t OptionsPage::value(const NumberEdit &edit) const {
    return m_settings.values().*edit.setting;
}

void OptionsPage::TabItemOptionsShow() {
    const Settings &now = m_settings.values();
    ui.ShowInstructionsCheckBox->setChecked(now.show_instructions);
    ui.ShowFixationPointCheckBox->setChecked(now.show_fixation_point);
    for (NumberEdit &edit : m_numberEdits) {
        edit.saved = value(edit);
        edit.edit->setText(QString::number(edit.saved));
    }
}

void OptionsPage::DelayForStimulusShowupStartEditEnter() {
    enter(m_numberEdits[0]);
}
void OptionsPage::DelayForStimulusShowupEndEditEnter() {
    enter(m_numberEdits[1]);
}
void OptionsPage::NumberOfMeasurementsEditEnter() {
    enter(m_numberEdits[2]);
}
void OptionsPage::DelayForStimulusShowupStartEditExit() {
    exit(m_numberEdits[0]);
}
void OptionsPage::DelayForStimulusShowupEndEditExit() {
    exit(m_numberEdits[1]);
}
void OptionsPage::NumberOfMeasurementsEditExit() {
    exit(m_numberEdits[2]);
}
void OptionsPage::DelayForStimulusShowupStartEditKeyDown(int &Key) {
    keyDown(m_numberEdits[0], Key);
}
void OptionsPage::DelayForStimulusShowupEndEditKeyDown(int &Key) {
    keyDown(m_numberEdits[1], Key);
}
void OptionsPage::NumberOfMeasurementsEditKeyDown(int &Key) {
    keyDown(m_numberEdits[2], Key);
}

void OptionsPage::enter(NumberEdit &edit) {
    edit.saved = value(edit);
}

void OptionsPage::exit(NumberEdit &edit) {
    const Settings &now = m_settings.values();
    const std::int32_t otherBound = edit.kind == OptionEdit::DelayStart
                                        ? now.delay_for_stimulus_showup_end
                                        : now.delay_for_stimulus_showup_start;
    const EditOutcome outcome = readOptionEdit(edit.kind, edit.edit->text(), otherBound);
    if (outcome.accepted()) {
        (m_settings.*edit.set)(outcome.value);
        return; // the edit keeps its text as typed
    }
    m_showMessage(outcome.message);
    // The value from when the edit was entered, even if that one is out of range itself (an Enter
    // may have accepted another since).
    (m_settings.*edit.set)(edit.saved);
    edit.edit->setText(QString::number(edit.saved));
    edit.edit->setFocus();
    // The edit counts as entered again at once: when the window gets the focus back only after
    // the message is gone (from the window manager), that focus-in is an activation, which
    // does not count, and leaving the edit would go unchecked.
    m_enteredEdit = edit.edit;
    edit.edit->selectAll();
}

void OptionsPage::keyDown(NumberEdit &edit, int &key) {
    switch (filterOptionKey(key, static_cast<int>(edit.edit->text().size()))) {
    case KeyAction::ValidateAndPass:
        (this->*edit.exit)();
        break;
    case KeyAction::Discard:
        key = 0;
        break;
    case KeyAction::Pass:
        break;
    }
}

// The Experiment page follows the settings.
void OptionsPage::ShowInstructionsCheckBoxChange() {
    m_settings.setShowInstructions(ui.ShowInstructionsCheckBox->isChecked());
}

void OptionsPage::ShowFixationPointCheckBoxChange() {
    m_settings.setShowFixationPoint(ui.ShowFixationPointCheckBox->isChecked());
}

void OptionsPage::ShowVirtualMouseButtonsCheckBoxChange() {
    m_settings.setShowVirtualMouseButtons(ui.ShowVirtualMouseButtonsCheckBox->isChecked());
}

void OptionsPage::StimulurSLHColorPickerChange() {
    m_settings.setStimulusColor(ui.StimulurSLHColorPicker->selectedColor());
}

void OptionsPage::ResultsFolderButtonClick() {
    // At the folder, or the nearest of its parents while it is not made yet.
    QString start = m_results.resultsFolder();
    while (!QFileInfo(start).isDir() && QFileInfo(start).absolutePath() != start)
        start = QFileInfo(start).absolutePath();
    const QString folder = QFileDialog::getExistingDirectory(
        ui.TabItemOptions, QStringLiteral("Results folder"), start);
    if (!folder.isEmpty())
        chooseResultsFolder(folder);
}

void OptionsPage::chooseResultsFolder(const QString &folder) {
    // The series session follows the setting.
    m_settings.setResultsFolder(settingForResultsFolder(folder));
    // The answer comes from the session's thread: a share that stalls holds up no click.
    showResultsFolder({}, FolderTried::NotYet);
    m_results.checkResultsFolder();
}

void OptionsPage::showResultsFolder(const QString &problem, FolderTried tried) {
    const QString folder = QDir::toNativeSeparators(m_results.resultsFolder());
    ui.ResultsFolderEdit->setText(folder);
    ui.ResultsFolderEdit->setToolTip(folder); // a long path does not fit the line
    ui.ResultsFolderEdit->setCursorPosition(0);
    const QString note =
        QStringLiteral("Each series is saved in a file of its own here. A new folder applies "
                       "from the next series: the series in progress keeps its file.");
    ui.ResultsFolderNoteLabel->setText(
        tried == FolderTried::NotYet
            ? QStringLiteral("Trying whether this folder can be written... %1").arg(note)
        : problem.isEmpty()
            ? note
            : QStringLiteral("This folder cannot be written: %1. %2").arg(problem, note));
}

OptionsPage::NumberEdit *OptionsPage::numberEditFor(QObject *object) {
    for (NumberEdit &edit : m_numberEdits)
        if (edit.edit == object)
            return &edit;
    return nullptr;
}

bool OptionsPage::eventFilter(QObject *watched, QEvent *event) {
    NumberEdit *edit = numberEditFor(watched);
    if (!edit)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // A message box or a menu taking the window's focus is not the user leaving the edit:
        // reacting to it would run the validation again from inside its own message.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            break;
        if (event->type() == QEvent::FocusIn) {
            m_enteredEdit = edit->edit;
            (this->*edit->enter)();
        } else if (std::exchange(m_enteredEdit, nullptr) == edit->edit) {
            // Only an edit that had the focus is left: a restore that pulls the focus back
            // while it was on its way to another edit does not validate that other edit.
            (this->*edit->exit)();
            // A rejected value has put the focus back into the edit: the edit must not go on to
            // act on this focus-out, or it would drop the selection the restore has made.
            if (m_enteredEdit == edit->edit)
                return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        int key = static_cast<QKeyEvent *>(event)->key();
        (this->*edit->keyDown)(key);
        if (key == 0)
            return true;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
