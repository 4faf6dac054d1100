#pragma once

#include "rowdrawer.h"

class QDateTime;
class QPoint;
class TickClock;

// The scale row: base line, ticks on whole steps from midnight and their labels.
class TickMarksDrawer : public RowDrawer
{
public:
    TickMarksDrawer();
    ~TickMarksDrawer() override;
    void draw(NvrTimeline *timeline, QPainter *painter) override;

protected:
    bool nextTick(const NvrTimeline *timeline, int &x, TickClock &clock) const;
    void drawTick(QPainter *painter, int x, const QDateTime &time);

    bool showLabels = true;

private:
    void drawLine(QPainter *painter, const QPoint &from, const QPoint &to) const;

    bool fillLines = false;
};
