#include "wndzoom.h"

#include <QSize>
#include <QtMath>

namespace {

// Each wheel notch (120 eighths of a degree) brings the picture a quarter closer.
const double kStepFactor = 1.25;

} // namespace

void WndZoom::reset()
{
    m_factor = 1.0;
    m_centre = QPointF(0.5, 0.5);
}

QPointF WndZoom::framePointAt(const QRectF &picture, const QPointF &pos) const
{
    const double shown = 1.0 / m_factor;
    const QPointF inPicture((pos.x() - picture.left()) / picture.width(), (pos.y() - picture.top()) / picture.height());
    return QPointF(m_centre.x() + (inPicture.x() - 0.5) * shown, m_centre.y() + (inPicture.y() - 0.5) * shown);
}

QPointF WndZoom::picturePointAt(const QRectF &picture, const QPointF &framePoint) const
{
    const QPointF inPicture((framePoint.x() - m_centre.x()) * m_factor + 0.5, (framePoint.y() - m_centre.y()) * m_factor + 0.5);
    return QPointF(picture.left() + inPicture.x() * picture.width(), picture.top() + inPicture.y() * picture.height());
}

void WndZoom::zoomAt(const QRectF &picture, const QPointF &pos, double steps)
{
    if (picture.isEmpty())
        return;
    const QPointF fixed = framePointAt(picture, pos);
    m_factor = qBound(1.0, m_factor * qPow(kStepFactor, steps), kMaxFactor);
    const double shown = 1.0 / m_factor;
    const QPointF inPicture((pos.x() - picture.left()) / picture.width(), (pos.y() - picture.top()) / picture.height());
    m_centre = QPointF(fixed.x() - (inPicture.x() - 0.5) * shown, fixed.y() - (inPicture.y() - 0.5) * shown);
    clampCentre();
}

void WndZoom::pan(const QRectF &picture, const QPointF &delta)
{
    if (picture.isEmpty() || !isActive())
        return;
    m_centre -= QPointF(delta.x() / picture.width() / m_factor, delta.y() / picture.height() / m_factor);
    clampCentre();
}

void WndZoom::clampCentre()
{
    // The shown part stays inside the frame.
    const double half = 0.5 / m_factor;
    m_centre.setX(qBound(half, m_centre.x(), 1.0 - half));
    m_centre.setY(qBound(half, m_centre.y(), 1.0 - half));
}

QRectF WndZoom::sourceRect(const QSize &frame) const
{
    const double width = frame.width() / m_factor;
    const double height = frame.height() / m_factor;
    return QRectF(m_centre.x() * frame.width() - width / 2, m_centre.y() * frame.height() - height / 2, width, height);
}
