// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ResultsTable.h"

#include <QHeaderView>
#include <QTableWidget>

void ResultsTable::setUp(int numberOfMeasurements) {
    m_grid->setColumnCount(columnCount);
    m_grid->setRowCount(qMax(0, numberOfMeasurements));
    const int widths[columnCount] = {60, 80, 80};
    for (int column = 0; column < columnCount; ++column)
        m_grid->setColumnWidth(column, widths[column]);
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("Number"), QStringLiteral("Stimulus"), QStringLiteral("2nd button")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
}

int ResultsTable::rowCount() const {
    return m_grid->rowCount() + 1;
}

QString ResultsTable::cell(int column, int row) const {
    const QTableWidgetItem *item =
        row == 0 ? m_grid->horizontalHeaderItem(column) : m_grid->item(row - 1, column);
    return item ? item->text() : QString();
}

void ResultsTable::setCell(int column, int row, const QString &text) {
    if (column < 0 || column >= columnCount || row < 0)
        return;
    if (row == 0) {
        m_grid->setHorizontalHeaderItem(column, new QTableWidgetItem(text));
        return;
    }
    if (row >= rowCount())
        m_grid->setRowCount(row);
    if (QTableWidgetItem *item = m_grid->item(row - 1, column))
        item->setText(text);
    else
        m_grid->setItem(row - 1, column, new QTableWidgetItem(text));
}

void ResultsTable::clearMeasurements() {
    m_grid->clearContents();
}

void ResultsTable::markRow(int row, const QString &why) {
    if (row < 1 || row >= rowCount())
        return;
    for (int column = 0; column < columnCount; ++column) {
        QTableWidgetItem *item = m_grid->item(row - 1, column);
        if (!item) {
            item = new QTableWidgetItem;
            m_grid->setItem(row - 1, column, item);
        }
        item->setBackground(QColor(255, 224, 178)); // a light amber
        item->setToolTip(why);
    }
}
