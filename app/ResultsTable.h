// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QString>

class QTableWidget;
class QTableWidgetItem;

// The results table addressed as cells (column, row), with row 0 the header "Number",
// "Stimulus", "2nd button" and rows 1..N the measurements. Row 0 is the grid's own header, so it
// never scrolls away; data row r is the grid's row r - 1.
class ResultsTable {
public:
    explicit ResultsTable(QTableWidget *grid) : m_grid(grid) {}

    // Three columns 60, 80 and 80 wide, the header, and rows for numberOfMeasurements.
    void setUp(int numberOfMeasurements);

    // Rows including the header row.
    int rowCount() const;
    QString cell(int column, int row) const;
    // Writing past the last row grows the table, so a measurement is never refused. Columns
    // outside 0..2 and negative rows are ignored.
    void setCell(int column, int row, const QString &text);

    // Empties every measurement row (marks included); the header stays and the row count does not
    // change.
    void clearMeasurements();
    // Sets a measurement row apart, saying why in its tooltip; its texts stay as they are.
    void markRow(int row, const QString &why);
    // A measurement row not on disk is greyed, and its tooltip says so; its texts stay as they
    // are.
    void markOnDisk(int row, bool onDisk);

    static constexpr int columnCount = 3;

private:
    // The row's item in column, made when missing.
    QTableWidgetItem *itemAt(int column, int row);

    QTableWidget *m_grid;
};
