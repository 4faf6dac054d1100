#include "tickclock.h"

TickClock::TickClock(const QDateTime &start)
    : time(start)
    , verifiedUntil(start)
{
    if (start.timeSpec() == Qt::LocalTime && !verify())
        return;
    time = start.toOffsetFromUtc(start.offsetFromUtc());
}

void TickClock::advance(qint64 msecs)
{
    time = time.addMSecs(msecs);
    if (time.timeSpec() == Qt::OffsetFromUTC && time > verifiedUntil && !verify())
        time = time.toLocalTime();
}

// One day ahead: no zone changes its offset and back within a day.
bool TickClock::verify()
{
    const QDateTime ahead = time.addDays(1);
    if (ahead.toLocalTime().offsetFromUtc() != time.offsetFromUtc())
        return false;
    verifiedUntil = ahead;
    return true;
}
