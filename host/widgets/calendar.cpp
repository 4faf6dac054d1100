#include "calendar.h"

#include "calendarday.h"

#include <QDateTime>
#include <QPainter>

Calendar::Calendar(bool flag, QWidget *parent)
    : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(flag ? QCalendarWidget::ISOWeekNumbers
                                 : QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
}

bool Calendar::GetCurSelDateTime(QDateTime &dt) const
{
    const QDate day = selectedDate();
    if (!day.isValid())
        return false;
    dt = day.startOfDay();
    return true;
}

void Calendar::paintCell(QPainter *painter, const QRect &rect, CellDate date) const
{
    QCalendarWidget::paintCell(painter, rect, date);
    if (date != CalendarDay::today())
        return;
    // A frame, not a fill: the selected day keeps the fill, so both can be told apart.
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    painter->restore();
}
