#include "calendar.h"

#include "calendarday.h"
#include "calendarmarks.h"

#include <QDateTime>
#include <QPainter>

Calendar::Calendar(bool flag, QWidget *parent)
    : QCalendarWidget(parent)
{
    setVerticalHeaderFormat(flag ? QCalendarWidget::ISOWeekNumbers
                                 : QCalendarWidget::NoVerticalHeader);
    setGridVisible(false);
    // updateCells() is no slot of the calendar widget.
    connect(CalendarMarks::instance(), &CalendarMarks::changed, this, [this] { updateCells(); });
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
    if (CalendarMarks::instance()->isMarked(date)) {
        // A bar under the day's number: days with recordings are found at a glance.
        const int width = qMax(4, rect.width() / 3);
        const int height = qMax(2, rect.height() / 12);
        const QPalette::ColorRole role = date == selectedDate() ? QPalette::HighlightedText : QPalette::Highlight;
        painter->fillRect(QRect(rect.center().x() - width / 2, rect.bottom() - height - 1, width, height),
                          palette().color(role));
    }
    if (date != CalendarDay::today())
        return;
    // A frame, not a fill: the selected day keeps the fill, so both can be told apart.
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(rect).adjusted(1, 1, -1, -1));
    painter->restore();
}
