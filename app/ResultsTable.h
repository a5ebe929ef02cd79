// SPDX-FileCopyrightText: 2026 Tarnwell
// SPDX-License-Identifier: MIT

#pragma once

#include <QColor>
#include <QIdentityProxyModel>

class QTableView;
class SeriesTableModel;

// The Data page's table: the series' rows as the model has them, each anticipation set apart in
// a light amber and each row not on disk yet greyed (their tooltips say why). It shows the rows
// and keeps none of them.
class ResultsTable : public QIdentityProxyModel {
    Q_OBJECT

public:
    // Shows rows in view: three columns 60, 80 and 80 wide, read-only, no row numbers.
    ResultsTable(SeriesTableModel *rows, QTableView *view);

    QVariant data(const QModelIndex &index, int role) const override;

private:
    QColor m_notOnDisk;
};
