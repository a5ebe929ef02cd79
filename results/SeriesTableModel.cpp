// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "results/SeriesTableModel.h"

#include "results/Series.h"

#include <QStringList>

// Presents a series to Qt's views as a flat table. Reads go from data() through text() to the
// series, while the series' added and cleared signals reach showAdded() and showCleared(), which
// tell the views what to read again. Two counts are the model's own: m_rows, the table's rows with
// the empty ones included, and m_rowsOnDisk, how many of the first recorded rows are marked as
// written. The series is held by reference and must outlive the model.
SeriesTableModel::SeriesTableModel(const Series &series, int rowsShown, QObject *parent)
    : QAbstractTableModel(parent), m_series(series),
      m_rows(qMax(0, qMax(rowsShown, int(series.measurements().size())))) {
    connect(&series, &Series::added, this, &SeriesTableModel::showAdded);
    connect(&series, &Series::cleared, this, &SeriesTableModel::showCleared);
}

const QList<RecordedMeasurement> &SeriesTableModel::measurements() const {
    return m_series.measurements();
}

QString SeriesTableModel::text(int row, int column) const {
    if (row < 0 || row >= measurements().size())
        return {};
    const RecordedMeasurement &measurement = measurements().at(row);
    switch (column) {
    case 0:
        return QString::number(measurement.number);
    case 1:
        return measurement.stimulusText;
    case 2:
        return measurement.secondButtonText;
    default:
        return {};
    }
}

int SeriesTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int SeriesTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : columns;
}

QVariant SeriesTableModel::data(const QModelIndex &index, int role) const {
    const int row = index.row();
    // Empty rows have valid indexes but no measurement, so they end here, before at(row) is
    // reached.
    if (!index.isValid() || row >= measurements().size())
        return {};
    const bool anticipation = measurements().at(row).isAnticipation();
    const bool onDisk = row < m_rowsOnDisk;
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case AnticipationRole:
        return anticipation;
    case OnDiskRole:
        return onDisk;
    case Qt::ToolTipRole: {
        QStringList tips;
        if (anticipation)
            tips << QStringLiteral("Stimulus time below 100 ms: too fast to be a reaction to the "
                                   "stimulus (anticipation). It is kept and exported as measured.");
        if (!onDisk)
            tips << QStringLiteral("Not on disk yet: the table holds the only copy of this row.");
        return tips.join(QLatin1Char('\n'));
    }
    default:
        return {};
    }
}

QVariant SeriesTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const QStringList captions{QStringLiteral("Number"), QStringLiteral("Stimulus"),
                                      QStringLiteral("2nd button")};
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns)
        return QAbstractTableModel::headerData(section, orientation, role);
    return captions.at(section);
}

void SeriesTableModel::setRowsOnDisk(int rows) {
    // Held to the rows recorded, so a count that arrives after the series was cleared marks no row
    // still to come.
    rows = qBound(0, rows, int(measurements().size()));
    if (rows == m_rowsOnDisk)
        return;
    // Only the rows whose state changed: at most those the writer finished since it last said.
    const int first = qMin(rows, m_rowsOnDisk);
    const int last = qMax(rows, m_rowsOnDisk) - 1;
    // Set before the signal, because views read OnDiskRole back while handling it. Going from 3 to
    // 5 announces rows 3 and 4; going from 5 back to 2 announces rows 2 to 4.
    m_rowsOnDisk = rows;
    Q_EMIT dataChanged(index(first, 0), index(last, columns - 1));
}

// The new row is the series' last: it fills an empty row, or grows the table by one.
void SeriesTableModel::showAdded() {
    const int row = int(measurements().size()) - 1;
    if (row < m_rows) {
        Q_EMIT dataChanged(index(row, 0), index(row, columns - 1));
        return;
    }
    // Qt needs the row count to change between the begin and end calls. With 10 rows full, the
    // eleventh has index 10, so first and last are both 10 and m_rows becomes 11.
    beginInsertRows({}, m_rows, row);
    m_rows = row + 1;
    endInsertRows();
}

// Every row empty again; the table keeps its rows.
void SeriesTableModel::showCleared() {
    m_rowsOnDisk = 0;
    if (m_rows > 0)
        Q_EMIT dataChanged(index(0, 0), index(m_rows - 1, columns - 1));
}
