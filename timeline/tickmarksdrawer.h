#pragma once

#include "rowdrawer.h"

class QDateTime;
class QPoint;
class TickClock;

// The scale row: base line, ticks on whole steps from midnight and their labels; without
// labels, the short ticks along the bottom of a window row.
class TickMarksDrawer : public RowDrawer
{
public:
    explicit TickMarksDrawer(bool labels = true);
    ~TickMarksDrawer() override;
    void draw(NvrTimeline *timeline, QPainter *painter) override;
    // Base line, ticks, then the pointer line over them.
    void drawScale(const TimelinePaintState &state, QPainter *painter);

protected:
    bool nextTick(const TimelinePaintState &state, int &x, TickClock &clock) const;
    void drawTick(QPainter *painter, int x, const QDateTime &time);

    bool showLabels = true;

private:
    void drawLine(QPainter *painter, const QPoint &from, const QPoint &to) const;

    bool fillLines = false;
};
