#pragma once

#include "vxrecordelementparam.h"

#include <QAbstractTableModel>

#include <vector>

// The recordings of the file list, one row each: column 0 holds the export tick, column 1
// is painted by the record delegate straight from the element behind the index.
class RecordListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit RecordListModel(QObject *parent);
    ~RecordListModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setRecordList(const std::vector<VxRecordElementParam> &records);
    const std::vector<VxRecordElementParam> &recordList() const;

private:
    bool isCheckCell(const QModelIndex &index) const;

    std::vector<VxRecordElementParam> records;
};
