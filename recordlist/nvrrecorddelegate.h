#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

class NvrRecordDelegateColors;
class VxRecordElementParam;

// Paints each recording of the file list as a framed card with a drop shadow and three
// lines: name and length, start time, stop time. The check column keeps the standard look.
class NvrRecordDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit NvrRecordDelegate(QWidget *parent);
    ~NvrRecordDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QRect paintCard(QPainter *painter, const QRect &cell, const QColor &fill) const;
    void paintRecordLines(QPainter *painter, const QRect &inner, const VxRecordElementParam &record,
                          const QColor &textColor) const;

    QPixmap recordPixmap;
    QPixmap treeLinePixmap;
    QPixmap startTimePixmap;
    QPixmap endTimePixmap;
    NvrRecordDelegateColors *colors = nullptr;
};
