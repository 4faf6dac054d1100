#include "wndregions.h"

#include "wndzoom.h"

#include <QtGlobal>

namespace {

// Smaller drags are clicks, not rectangles: in pixels of the picture.
const double kSmallestSide = 4;

} // namespace

void WndRegions::begin(int wnd)
{
    m_wnd = wnd;
    clear();
}

void WndRegions::end()
{
    m_wnd = -1;
    clear();
}

void WndRegions::clear()
{
    m_regions.clear();
    m_dragging = false;
}

QPointF WndRegions::frameAt(const QRectF &picture, const WndZoom &zoom, const QPointF &pos) const
{
    const QPointF point = zoom.framePointAt(picture, pos);
    return QPointF(qBound(0.0, point.x(), 1.0), qBound(0.0, point.y(), 1.0));
}

bool WndRegions::press(const QRectF &picture, const WndZoom &zoom, const QPointF &pos)
{
    if (m_wnd < 0 || picture.isEmpty() || !picture.contains(pos))
        return false;
    m_dragging = true;
    m_from = frameAt(picture, zoom, pos);
    m_to = m_from;
    return true;
}

void WndRegions::move(const QRectF &picture, const WndZoom &zoom, const QPointF &pos)
{
    if (m_dragging && !picture.isEmpty())
        m_to = frameAt(picture, zoom, pos);
}

bool WndRegions::release(const QRectF &picture, const WndZoom &zoom, const QPointF &pos)
{
    if (!m_dragging)
        return false;
    move(picture, zoom, pos);
    m_dragging = false;
    const QRectF region = dragged();
    const QRectF shown = inPicture(picture, zoom, region);
    if (shown.width() < kSmallestSide || shown.height() < kSmallestSide)
        return false;
    m_regions.append(region);
    return true;
}

QRectF WndRegions::inPicture(const QRectF &picture, const WndZoom &zoom, const QRectF &region)
{
    return QRectF(zoom.picturePointAt(picture, region.topLeft()), zoom.picturePointAt(picture, region.bottomRight()));
}
