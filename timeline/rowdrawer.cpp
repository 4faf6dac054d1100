#include "rowdrawer.h"

#include "nvrtimeline.h"

#include <QPainter>

RowDrawer::RowDrawer() = default;

RowDrawer::~RowDrawer() = default;

void RowDrawer::draw(NvrTimeline *timeline, QPainter *painter)
{
    if (!drawPointer || !timeline->pointerShown() || !timeline->m_pointedTimeColor.isValid())
        return;

    // Without synchronous control the line runs down to the hovered row only.
    bool solid;
    if (timeline->syncControl)
        solid = m_rowIndex != 1;
    else if (m_rowIndex == timeline->hoverRow)
        solid = m_rowIndex != 1;
    else if (m_rowIndex < timeline->hoverRow)
        solid = false;
    else
        return;

    painter->save();
    painter->setPen(QPen(timeline->m_pointedTimeColor, solid ? 2 : 1,
                         solid ? Qt::SolidLine : Qt::DotLine));
    const int x = timeline->mousePos.x();
    painter->drawLine(x, m_rect.top(), x, m_rect.bottom());
    painter->restore();
}
