#include "nvrrecorddelegate.h"

#include "nvrrecorddelegatecolors.h"
#include "pagewidgets.h"
#include "vxrecordelementparam.h"

#include <QPainter>
#include <QSize>
#include <QTextOption>

namespace {

const int LineHeight = 20;
const int ShadowWidth = 4;

// A null picture (the skin lacks it) draws nothing; the texts keep their places anyway.
void drawPicture(QPainter *painter, const QPoint &at, const QPixmap &picture)
{
    if (!picture.isNull())
        painter->drawPixmap(at, picture);
}

void drawLineText(QPainter *painter, const QRect &rect, const QString &text)
{
    painter->drawText(QRectF(rect), text, QTextOption(Qt::AlignLeft | Qt::AlignVCenter));
}

} // namespace

NvrRecordDelegate::NvrRecordDelegate(QWidget *parent)
    : QStyledItemDelegate(parent)
    , recordPixmap(PageWidgets::skinPixmap(QStringLiteral("record.png")))
    , treeLinePixmap(PageWidgets::skinPixmap(QStringLiteral("tree-line.png")))
    , startTimePixmap(PageWidgets::skinPixmap(QStringLiteral("record-starttime.png")))
    , endTimePixmap(PageWidgets::skinPixmap(QStringLiteral("record-endtime.png")))
    , colors(new NvrRecordDelegateColors(parent))
{
    colors->setObjectName(QStringLiteral("nvrRecordDelegateColors"));
    colors->setGeometry(0, 0, 0, 0);
    colors->hide();
}

NvrRecordDelegate::~NvrRecordDelegate()
{
    // The parent widget owns the carrier; without one nobody else would free it.
    if (!colors->parent())
        delete colors;
}

void NvrRecordDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    if (index.column() == 0) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    const QRect inner = paintCard(painter, option.rect,
                                  selected ? colors->itemSelectedBkColor() : colors->itemBkColor());
    if (const auto *record = static_cast<const VxRecordElementParam *>(index.internalPointer()))
        paintRecordLines(painter, inner, *record,
                         selected ? colors->selectTextColor() : colors->textColor());
    painter->restore();
}

QSize NvrRecordDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The panel fixes row height and column widths; the hint shapes nothing.
    return QStyledItemDelegate::sizeHint(option, index);
}

// Frame, shadow and fill of one card; returns the filled inside of the frame.
QRect NvrRecordDelegate::paintCard(QPainter *painter, const QRect &cell, const QColor &fill) const
{
    // Room around the card, and 5 more pixels right and below for the shadow.
    const QRect card = cell.adjusted(2, 2, -2, -2).adjusted(0, 0, -5, -5);

    QPen pen(colors->itemBorderColor());
    painter->setPen(pen);
    painter->drawRect(card);

    pen.setWidth(ShadowWidth);
    painter->setPen(pen);
    const QPoint corner(card.right() + 3, card.bottom() + 3);
    painter->drawLine(QPoint(card.left() + 5, corner.y()), corner);
    painter->drawLine(QPoint(corner.x(), card.top() + 5), corner);

    const QRect inner = card.adjusted(1, 1, 0, 0);
    painter->fillRect(inner, QBrush(fill));
    return inner;
}

void NvrRecordDelegate::paintRecordLines(QPainter *painter, const QRect &inner,
                                         const VxRecordElementParam &record,
                                         const QColor &textColor) const
{
    painter->setPen(QPen(textColor));
    const QString timeFormat = QStringLiteral("yyyy/MM/dd HH:mm:ss");

    const QRect nameLine(inner.left(), inner.top(), inner.width(), LineHeight);
    drawPicture(painter, nameLine.topLeft() + QPoint(0, 4), recordPixmap);
    // One arg() call, so that a "%2" inside the name stays as it is.
    const qint64 length = record.startTime().secsTo(record.stopTime());
    drawLineText(painter, nameLine.adjusted(21, 0, 0, 0),
                 tr("%1  (%2 SEC)").arg(record.recordName(), QString::number(length)));

    const QRect startLine = nameLine.translated(0, LineHeight);
    drawPicture(painter, startLine.topLeft(), treeLinePixmap);
    drawPicture(painter, startLine.topLeft() + QPoint(21, 0), startTimePixmap);
    drawLineText(painter, startLine.adjusted(42, 0, 0, 0),
                 record.startTime().toString(timeFormat));

    const QRect stopLine = startLine.translated(0, LineHeight);
    drawPicture(painter, stopLine.topLeft(), treeLinePixmap);
    drawPicture(painter, stopLine.topLeft() + QPoint(21, 0), endTimePixmap);
    drawLineText(painter, stopLine.adjusted(42, 0, 0, 0),
                 record.stopTime().toString(timeFormat));
}
