// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>
#include <QStringList>

// What a text typed or pasted into a label field becomes as a BIDS label (isBidsLabel: ASCII
// letters and digits): umlauts and ß spelled out as German spells them without ("ö" as "oe", "ß"
// as "ss"), other accented letters without their accents ("é" as "e"), and whatever else a label
// cannot hold left out. Each change is named, so that the user can be told of every one.
struct LabelFromText {
    QString label;       // empty when nothing of the text can be in a label
    QStringList spelled; // "ö as oe", "é as e": each character once, in the order met
    QStringList leftOut; // "\"-\"", "space": each once, in the order met
};
LabelFromText labelFromText(const QString &text);
