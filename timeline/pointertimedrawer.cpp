#include "pointertimedrawer.h"

#include "nvrtimeline.h"
#include "timelinepaintstate.h"

#include <QPainter>

PointerTimeDrawer::PointerTimeDrawer()
{
    drawPointer = false;
}

PointerTimeDrawer::~PointerTimeDrawer() = default;

void PointerTimeDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    const TimelinePaintState state = timeline->paintState();
    if (state.pointerShown() && state.pointedTimeColor.isValid()) {
        painter->save();
        painter->setPen(state.pointedTimeColor);
        const int x = state.mousePos.x();
        painter->drawText(QPoint(x - 25, m_rect.top() + 10),
                          state.timeAt(x).toString(QStringLiteral("HH:mm:ss")));
        painter->restore();
    }
    drawPointerLine(state, painter);
}
