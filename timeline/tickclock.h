#pragma once

#include <QDateTime>

// Steps of local time go through the system's time zone at every call, microseconds each,
// and every paint steps a dozen ticks in five rows. Within a stretch where the local offset
// from UTC stays the same, the same instants in that fixed offset read the same wall-clock
// times at the cost of plain arithmetic; past a change of offset it steps in local time.
class TickClock
{
public:
    explicit TickClock(const QDateTime &start);

    const QDateTime &now() const { return time; }
    void advance(qint64 msecs);

private:
    bool verify();

    QDateTime time;
    QDateTime verifiedUntil;
};
