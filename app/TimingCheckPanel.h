// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "app/MainFormDesign.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class SchedulingSystem;
class TimingCheck;
struct TimingCheckFigures;

// The About page's check of this computer: "Check this computer" runs the check (about 15 s, in
// which the window shows a circle on each screen), the report appears under the About text, and
// "Save the report" puts it into the dataset's code folder.
class TimingCheckPanel final : public QObject {
    Q_OBJECT

public:
    // resultsFolder and circleColour are asked at each check: the Options page may change them.
    TimingCheckPanel(MainFormDesign &design, SchedulingSystem &scheduling,
                     std::function<QString()> resultsFolder, std::function<QColor()> circleColour);
    ~TimingCheckPanel() override;

    // The page is left: a check running is stopped, since the figures would be the other page's
    // and a series must have the priority to itself.
    void pageLeft();

private:
    void check();
    void checked(const TimingCheckFigures &figures);
    void save();

    MainFormDesign &ui;
    SchedulingSystem &m_scheduling;
    std::function<QString()> m_resultsFolder;
    std::function<QColor()> m_circleColour;
    std::unique_ptr<TimingCheck> m_check;
    QString m_report;
    QString m_reportFolder; // the results folder the report checked
};
