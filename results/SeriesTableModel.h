// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include "experiment/RecordedMeasurement.h"

#include <QAbstractTableModel>
#include <QList>

class Series;

// The series' rows as the Data page's table, the clipboard text, "Save data..." and the summary
// read them: row r is measurement r + 1, its number, stimulus and 2nd button texts as recorded
// (decimal separator included), under the header "Number", "Stimulus", "2nd button". Empty rows
// follow, up to the rows the table was made for; a longer series grows the table, and it stays
// grown for the next series. The texts are the series' own: nothing is copied here.
class SeriesTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // A measurement row's marks, for the view to show; invalid on an empty row.
    enum Role {
        AnticipationRole = Qt::UserRole, // bool: stimulus below 100 ms
        OnDiskRole,                      // bool: written to the results file
    };
    static constexpr int columns = 3;

    explicit SeriesTableModel(const Series &series, int rowsShown, QObject *parent = nullptr);

    // The series' first rows are on disk, the others on their way.
    void setRowsOnDisk(int rows);

    const QList<RecordedMeasurement> &measurements() const;
    // Empty for an empty row or a column outside 0..2.
    QString text(int row, int column) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void showAdded();
    void showCleared();

    const Series &m_series;
    int m_rows;
    int m_rowsOnDisk = 0;
};
