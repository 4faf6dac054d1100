#include "tickmarksdrawer.h"

#include "nvrtimeline.h"
#include "tickclock.h"
#include "timelinegeometry.h"
#include "timelinepaintstate.h"

#include <QDateTime>
#include <QPainter>

TickMarksDrawer::TickMarksDrawer(bool labels)
    : showLabels(labels)
{
}

TickMarksDrawer::~TickMarksDrawer() = default;

void TickMarksDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    drawScale(timeline->paintState(), painter);
}

void TickMarksDrawer::drawScale(const TimelinePaintState &state, QPainter *painter)
{
    if (state.tickMaskColor.isValid()) {
        painter->save();
        painter->setPen(QPen(state.tickMaskColor, 0));
        // The toolkit's one-pixel lines go pixel by pixel; a fill of the same pixels does not.
        fillLines = state.tickMaskColor.alpha() == 255 && fillsExactly(painter);
        const int baseY = m_rect.bottom() - 1;
        drawLine(painter, QPoint(0, baseY), QPoint(m_rect.width(), baseY));

        // One millisecond back, so that a view starting on a step gets its tick at x 90.
        int x = TimelineGeometry::headerWidth;
        TickClock clock(state.viewStart.addMSecs(-1));
        bool drawn = false;
        int lastX = x;
        while (nextTick(state, x, clock)) {
            // A scale coarser than its step (too narrow a widget) would never advance.
            if (drawn && x == lastX)
                break;
            drawTick(painter, x, clock.now());
            drawn = true;
            lastX = x;
        }
        painter->restore();
    }
    drawPointerLine(state, painter);
}

bool TickMarksDrawer::nextTick(const TimelinePaintState &state, int &x, TickClock &clock) const
{
    const int step = NvrTimeline::zoomStepTable[state.zoomLevel];
    const int ms = clock.now().time().msecsSinceStartOfDay();
    const int dms = step - ms % step;
    const int dx = dms / state.msPerPixel;
    if (x + dx >= m_rect.width() - 25)
        return false;
    x += dx;
    clock.advance(dms);
    return true;
}

void TickMarksDrawer::drawTick(QPainter *painter, int x, const QDateTime &time)
{
    const int bottom = m_rect.bottom();
    if (showLabels) {
        painter->drawText(QPoint(x - 15, bottom - 15), time.toString(QStringLiteral("HH:mm")));
        drawLine(painter, QPoint(x, bottom - 13), QPoint(x, bottom - 1));
    } else {
        drawLine(painter, QPoint(x, bottom - 4), QPoint(x, bottom - 1));
    }
}

// Horizontal or vertical, in the current pen; both end points belong to the line.
void TickMarksDrawer::drawLine(QPainter *painter, const QPoint &from, const QPoint &to) const
{
    if (fillLines)
        painter->fillRect(QRect(from, to).normalized(), painter->pen().color());
    else
        painter->drawLine(from, to);
}
