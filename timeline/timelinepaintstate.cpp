#include "timelinepaintstate.h"

#include "timelinegeometry.h"

QDateTime TimelinePaintState::timeAt(const QDateTime &dayStart, int scrollOffset, int msPerPixel,
                                     int x)
{
    // 64 bits: a far-off x on a narrow widget would overflow an int.
    return dayStart.addMSecs((qint64(scrollOffset) + x - TimelineGeometry::headerWidth) * msPerPixel);
}

bool TimelinePaintState::pointerShown() const
{
    return TimelineGeometry::inDataArea(mousePos, width) && !pressed;
}
