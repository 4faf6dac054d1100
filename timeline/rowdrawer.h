#pragma once

#include <QRect>

class NvrTimeline;
class QPainter;
struct TimelinePaintState;

// Paints one row of the timeline; the base draws the vertical pointer line.
class RowDrawer
{
public:
    RowDrawer();
    virtual ~RowDrawer();
    virtual void draw(NvrTimeline *timeline, QPainter *painter);

    int rowIndex() const { return m_rowIndex; }
    void setRowIndex(int index) { m_rowIndex = index; }
    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

    // Whether whole-pixel fills and copies give exactly the pixels of the same bars and
    // lines drawn one by one: an opaque, unscaled raster painter on a 32-bit image.
    static bool fillsExactly(const QPainter *painter);

protected:
    void drawPointerLine(const TimelinePaintState &state, QPainter *painter) const;

    int m_rowIndex = -1;
    bool drawPointer = true;
    QRect m_rect;
};
