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

namespace {
// Where a row's mark is kept, for its tooltip.
constexpr int markRole = Qt::UserRole;

// What the row is marked with, and whether it is on disk.
QString toolTip(const QTableWidgetItem *item, bool onDisk) {
    QStringList tips{item->data(markRole).toString()};
    if (!onDisk)
        tips << QStringLiteral("Not on disk yet: the table holds the only copy of this row.");
    tips.removeAll(QString());
    return tips.join(QLatin1Char('\n'));
}
} // namespace

QTableWidgetItem *ResultsTable::itemAt(int column, int row) {
    QTableWidgetItem *item = m_grid->item(row - 1, column);
    if (!item) {
        item = new QTableWidgetItem;
        m_grid->setItem(row - 1, column, item);
    }
    return item;
}

void ResultsTable::markRow(int row, const QString &why) {
    if (row < 1 || row >= rowCount())
        return;
    for (int column = 0; column < columnCount; ++column) {
        QTableWidgetItem *item = itemAt(column, row);
        item->setBackground(QColor(255, 224, 178)); // a light amber
        item->setData(markRole, why);
        // Greyed: not on disk.
        item->setToolTip(toolTip(item, !item->data(Qt::ForegroundRole).isValid()));
    }
}

void ResultsTable::markOnDisk(int row, bool onDisk) {
    if (row < 1 || row >= rowCount())
        return;
    const QVariant grey =
        onDisk ? QVariant() : QVariant(m_grid->palette().color(QPalette::Disabled, QPalette::Text));
    QAbstractItemModel *model = m_grid->model();
    for (int column = 0; column < columnCount; ++column) {
        const QTableWidgetItem *item = itemAt(column, row);
        // Both in one change, which the view takes at once: this runs at every row.
        model->setItemData(model->index(row - 1, column),
                           {{Qt::ForegroundRole, grey}, {Qt::ToolTipRole, toolTip(item, onDisk)}});
    }
}
