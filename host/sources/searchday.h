#pragma once

#include <QDateTime>

// The day a search covers, in local time: from its first instant up to the next day's
// first, which is not always 24 hours on nor always at midnight where clocks change.
namespace SearchDay {

// The first instant of the day after the one dayStart lies in.
inline QDateTime nextDayStart(const QDateTime &dayStart)
{
    return dayStart.date().addDays(1).startOfDay();
}

// The day's last millisecond, as the search announces its end.
inline QDateTime lastMsOf(const QDateTime &dayStart)
{
    return nextDayStart(dayStart).addMSecs(-1);
}

} // namespace SearchDay
