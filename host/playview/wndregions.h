#pragma once

#include <QPointF>
#include <QRectF>
#include <QVector>

class WndZoom;

// The rectangles dragged on one window's picture for a motion search. They are kept in 0..1
// of the window's frame, so that the zoom and a new size of the window leave them on what
// they were drawn over.
class WndRegions
{
public:
    int wnd() const { return m_wnd; }
    void begin(int wnd);
    void end();
    void clear();
    const QVector<QRectF> &regions() const { return m_regions; }
    bool isDragging() const { return m_dragging; }
    // The rectangle of the drag under way, in 0..1 of the frame.
    QRectF dragged() const { return QRectF(m_from, m_to).normalized(); }

    // A drag at pos, a point of picture (where the frame is drawn); false outside it.
    bool press(const QRectF &picture, const WndZoom &zoom, const QPointF &pos);
    void move(const QRectF &picture, const WndZoom &zoom, const QPointF &pos);
    // Ends the drag; true where it left a rectangle of some size.
    bool release(const QRectF &picture, const WndZoom &zoom, const QPointF &pos);

    // Where a rectangle of the frame is shown in picture.
    static QRectF inPicture(const QRectF &picture, const WndZoom &zoom, const QRectF &region);

private:
    QPointF frameAt(const QRectF &picture, const WndZoom &zoom, const QPointF &pos) const;

    int m_wnd = -1;
    QVector<QRectF> m_regions;
    bool m_dragging = false;
    QPointF m_from;
    QPointF m_to;
};
