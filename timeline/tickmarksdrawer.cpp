#include "tickmarksdrawer.h"

#include "nvrtimeline.h"

#include <QDateTime>
#include <QPainter>

TickMarksDrawer::TickMarksDrawer() = default;

TickMarksDrawer::~TickMarksDrawer() = default;

void TickMarksDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    if (timeline->m_tickMaskColor.isValid()) {
        painter->save();
        painter->setPen(QPen(timeline->m_tickMaskColor, 0));
        const int baseY = m_rect.bottom() - 1;
        painter->drawLine(0, baseY, m_rect.width(), baseY);

        // One millisecond back, so that a view starting on a step gets its tick at x 90.
        int x = 90;
        QDateTime time = timeline->viewStart.addMSecs(-1);
        bool drawn = false;
        int lastX = x;
        while (nextTick(timeline, x, time)) {
            // A scale coarser than its step (too narrow a widget) would never advance.
            if (drawn && x == lastX)
                break;
            drawTick(painter, x, time);
            drawn = true;
            lastX = x;
        }
        painter->restore();
    }
    RowDrawer::draw(timeline, painter);
}

bool TickMarksDrawer::nextTick(const NvrTimeline *timeline, int &x, QDateTime &time) const
{
    const int step = NvrTimeline::zoomStepTable[timeline->m_zoomLevel];
    const int ms = time.time().msecsSinceStartOfDay();
    const int dms = step - ms % step;
    const int dx = dms / timeline->m_msPerPixel;
    if (x + dx >= m_rect.width() - 25)
        return false;
    x += dx;
    time = time.addMSecs(dms);
    return true;
}

void TickMarksDrawer::drawTick(QPainter *painter, int x, const QDateTime &time)
{
    const int bottom = m_rect.bottom();
    if (showLabels) {
        painter->drawText(QPoint(x - 15, bottom - 15), time.toString(QStringLiteral("HH:mm")));
        painter->drawLine(x, bottom - 13, x, bottom - 1);
    } else {
        painter->drawLine(x, bottom - 4, x, bottom - 1);
    }
}
