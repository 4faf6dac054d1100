#include "pointertimedrawer.h"

#include "nvrtimeline.h"

#include <QPainter>

PointerTimeDrawer::PointerTimeDrawer()
{
    drawPointer = false;
}

PointerTimeDrawer::~PointerTimeDrawer() = default;

void PointerTimeDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    if (timeline->pointerShown() && timeline->m_pointedTimeColor.isValid()) {
        painter->save();
        painter->setPen(timeline->m_pointedTimeColor);
        const int x = timeline->mousePos.x();
        painter->drawText(QPoint(x - 25, m_rect.top() + 10),
                          timeline->timeAt(x).toString(QStringLiteral("HH:mm:ss")));
        painter->restore();
    }
    RowDrawer::draw(timeline, painter);
}
