#pragma once

#include "rowdrawer.h"

class QDateTime;

// The scale row: base line, ticks on whole steps from midnight and their labels.
class TickMarksDrawer : public RowDrawer
{
public:
    TickMarksDrawer();
    ~TickMarksDrawer() override;
    void draw(NvrTimeline *timeline, QPainter *painter) override;

protected:
    bool nextTick(const NvrTimeline *timeline, int &x, QDateTime &time) const;
    void drawTick(QPainter *painter, int x, const QDateTime &time);

    bool showLabels = true;
};
