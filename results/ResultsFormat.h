// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "core/Outcome.h"
#include "experiment/RecordedMeasurement.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <span>

// How a series goes into a text file. Both formats are plain ASCII with "." as the decimal point
// whatever the locale, LF line ends, times with the same digits as the table: R, pandas and
// spreadsheets read them as they are.
//
// - CSV: the three columns of the table, "number,stimulus_ms,second_button_ms".
// - TSV (the dataset's per-series file): every column of resultsColumns, tab-separated, "n/a"
//   where a value does not exist (a time that was not measured).
enum class ResultsFormat { Csv, Tsv };

// A column of the TSV, as its sidecar describes it.
struct ResultsColumn {
    const char *name;
    const char *longName;
    const char *description;
    const char *units; // empty for counts and flags
};

std::span<const ResultsColumn> resultsColumns();

// The header line and one row, each with its line end.
QByteArray resultsHeader(ResultsFormat format);
QByteArray resultsRow(ResultsFormat format, const RecordedMeasurement &row);

// TSV for a name ending in ".tsv" (any case), else CSV.
ResultsFormat resultsFormatForFile(const QString &path);

// The whole series as one file in the format its name calls for, for "Save data...". The file is
// replaced atomically and synced: on failure an existing file is left as it was.
Outcome writeSeriesFile(const QString &path, const QList<RecordedMeasurement> &rows);
