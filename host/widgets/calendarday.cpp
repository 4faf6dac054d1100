#include "calendarday.h"

namespace {

std::function<QDate()> &override()
{
    static std::function<QDate()> day;
    return day;
}

} // namespace

QDate CalendarDay::today()
{
    return override() ? override()() : QDate::currentDate();
}

void CalendarDay::setToday(std::function<QDate()> today)
{
    override() = std::move(today);
}
