#include "recordlistmodel.h"

RecordListModel::RecordListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

RecordListModel::~RecordListModel() = default;

QModelIndex RecordListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    // The delegate paints the record straight from the element behind the index.
    return createIndex(row, column, const_cast<VxRecordElementParam *>(&records[size_t(row)]));
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: no cell has rows below it.
    return parent.isValid() ? 0 : int(records.size());
}

int RecordListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::CheckStateRole || !isCheckCell(index))
        return QVariant();
    return int(records[size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked);
}

bool RecordListModel::setData(const QModelIndex &index, const QVariant &, int role)
{
    if (role != Qt::CheckStateRole || !isCheckCell(index))
        return false;
    // The view only ever asks for the opposite state, so every accepted call toggles.
    VxRecordElementParam &record = records[size_t(index.row())];
    record.checked = !record.checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    switch (index.column()) {
    case 0:
        return Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    case 1:
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    default:
        return Qt::NoItemFlags;
    }
}

void RecordListModel::setRecordList(const std::vector<VxRecordElementParam> &records)
{
    beginResetModel();
    this->records = records;
    endResetModel();
}

const std::vector<VxRecordElementParam> &RecordListModel::recordList() const
{
    return records;
}

bool RecordListModel::isCheckCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && index.column() == 0 && index.row() >= 0
        && size_t(index.row()) < records.size();
}
