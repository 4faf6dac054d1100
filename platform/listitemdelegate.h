#pragma once

#include <QStyledItemDelegate>

// Paints a row of the flat camera list: picture, name and, smaller, the device it
// belongs to, in rows of one height.
class ListItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static const int RowHeight = 36;

    explicit ListItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    void paintDeviceName(QPainter *painter, const QStyleOptionViewItem &option,
                         const QRect &textRect, const QString &device) const;
};
