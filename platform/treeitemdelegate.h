#pragma once

#include <QStyledItemDelegate>

// Paints a row of the camera tree: picture and name, in rows of one height.
class TreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static const int RowHeight = 26;

    explicit TreeItemDelegate(QObject *parent = nullptr);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
