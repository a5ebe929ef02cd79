// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#include "app/ResultsTable.h"

#include "results/SeriesTableModel.h"

#include <QHeaderView>
#include <QTableView>

// Lets the view show the series' rows through this proxy, which answers for two colour roles
// itself and hands the rest to the source model. The view is the proxy's parent and so deletes it.
// The model goes into the view before the widths are set, because a header without a model has no
// sections to resize.
ResultsTable::ResultsTable(SeriesTableModel *rows, QTableView *view)
    : QIdentityProxyModel(view),
      m_notOnDisk(view->palette().color(QPalette::Disabled, QPalette::Text)) {
    setSourceModel(rows);
    view->setModel(this);
    const int widths[SeriesTableModel::columns] = {60, 80, 80};
    for (int column = 0; column < SeriesTableModel::columns; ++column)
        view->setColumnWidth(column, widths[column]);
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
}

QVariant ResultsTable::data(const QModelIndex &index, int role) const {
    switch (role) {
    case Qt::BackgroundRole:
        // The index belongs to this proxy, so the call re-enters data() with the custom role,
        // which takes the default branch to the source; it cannot loop.
        if (index.data(SeriesTableModel::AnticipationRole).toBool())
            return QColor(255, 224, 178); // a light amber
        break;
    case Qt::ForegroundRole:
        // An empty row has no state: it is not greyed.
        if (const QVariant onDisk = index.data(SeriesTableModel::OnDiskRole);
            onDisk.isValid() && !onDisk.toBool())
            return m_notOnDisk;
        break;
    default:
        break;
    }
    return QIdentityProxyModel::data(index, role);
}
