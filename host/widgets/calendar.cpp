#include "calendar.h"

#include <QDateTime>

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
