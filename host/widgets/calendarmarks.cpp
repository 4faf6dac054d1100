#include "calendarmarks.h"

CalendarMarks *CalendarMarks::instance()
{
    static CalendarMarks marks;
    return &marks;
}

void CalendarMarks::setMarked(std::function<bool(const QDate &)> marked)
{
    m_marked = std::move(marked);
    emit changed();
}

bool CalendarMarks::isMarked(const QDate &day) const
{
    return m_marked && day.isValid() && m_marked(day);
}

void CalendarMarks::refresh()
{
    emit changed();
}
