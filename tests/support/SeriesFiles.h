// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

// The series files of a results dataset, read back plainly for tests that check what reached
// the disk.

#include "results/ResultsFormat.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// Every series file (*_beh.tsv) below root, by its path from root, sorted.
inline QStringList seriesFilesBelow(const QString &root) {
    QStringList files;
    const QDir dir(root);
    QDirIterator found(root, {QStringLiteral("*_beh.tsv")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << dir.relativeFilePath(found.next());
    files.sort();
    return files;
}

// The table's three columns of a series file, as "number,stimulus_ms,second_button_ms" lines;
// "<...>" when the file does not start with the dataset's header or a row lacks a column.
inline QByteArray tableColumns(const QByteArray &tsv) {
    const QByteArray header = resultsHeader(ResultsFormat::Tsv);
    if (!tsv.startsWith(header))
        return "<not a series file: " + tsv.left(80) + ">";
    const QList<QByteArray> names = header.trimmed().split('\t');
    const qsizetype wanted[] = {names.indexOf("trial_number"), names.indexOf("stimulus_ms"),
                                names.indexOf("second_button_ms")};
    QByteArray table;
    const QList<QByteArray> lines = tsv.mid(header.size()).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].isEmpty() && i == lines.size() - 1)
            break; // after the last line end
        const QList<QByteArray> cells = lines[i].split('\t');
        if (cells.size() != names.size())
            return "<a row with " + QByteArray::number(cells.size()) + " cells: " + lines[i] + ">";
        QByteArray row;
        for (const qsizetype column : wanted)
            row += (row.isEmpty() ? "" : ",") + cells[column];
        table += row + '\n';
    }
    return table;
}

// tableColumns of the file at path; "<unreadable>" when it cannot be read.
inline QByteArray tableColumnsOf(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? tableColumns(file.readAll())
                                          : QByteArray("<unreadable>");
}
