#pragma once

#include <QAbstractTableModel>

class TDataSet;

// The grid's view of the list table: the mark as a check box, then code and name.
class TWarehouseListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TWarehouseListModel(TDataSet &list, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // After the table changed.
    void reload();

private:
    TDataSet &m_list;
};
