#include "listitemdelegate.h"

#include "videomodel.h"
#include "devicetreemodel.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

ListItemDelegate::ListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QSize ListItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), RowHeight);
}

void ListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.decorationSize = QSize(20, 20);
    opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    const QString device = index.data(DeviceTreeModel::DeviceNameRole).toString();

    // The name takes the upper part of the row, the device name the lower.
    const QRect full = opt.rect;
    const QStyle *style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, opt.widget);
    if (!device.isEmpty())
        opt.rect.setBottom(full.top() + full.height() * 3 / 5);
    opt.backgroundBrush = Qt::NoBrush;
    opt.state &= ~QStyle::State_Selected;
    opt.state &= ~QStyle::State_MouseOver;
    opt.palette.setColor(QPalette::Text, option.state & QStyle::State_Selected
                                             ? option.palette.color(QPalette::HighlightedText)
                                             : option.palette.color(QPalette::Text));
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);

    if (!device.isEmpty()) {
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
        paintDeviceName(painter, option,
                        QRect(textRect.left(), opt.rect.bottom(), textRect.width(),
                              full.bottom() - opt.rect.bottom()),
                        device);
    }
}

void ListItemDelegate::paintDeviceName(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QRect &textRect, const QString &device) const
{
    painter->save();
    QFont font = option.font;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 0.85);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, font.pixelSize() * 85 / 100));
    painter->setFont(font);
    QColor color = option.palette.color(option.state & QStyle::State_Selected
                                            ? QPalette::HighlightedText
                                            : QPalette::Text);
    color.setAlphaF(0.6);
    painter->setPen(color);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop,
                      QFontMetrics(font).elidedText(device, Qt::ElideRight, textRect.width()));
    painter->restore();
}
