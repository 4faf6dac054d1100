#pragma once

#include <QPointF>
#include <QRectF>

class QSize;

// A window's digital zoom: which part of the decoded frame fills its picture. The frame is
// only drawn larger; its decoding never changes.
class WndZoom
{
public:
    static constexpr double kMaxFactor = 8.0;

    double factor() const { return m_factor; }
    bool isActive() const { return m_factor > 1.0; }
    void reset();

    // steps of the wheel (positive: closer) about pos, a point of picture (where the frame
    // is drawn): the frame's point under pos stays under it.
    void zoomAt(const QRectF &picture, const QPointF &pos, double steps);
    // Moves the frame by delta, as a drag of the picture does.
    void pan(const QRectF &picture, const QPointF &delta);

    // The part of a frame of that size to draw into the picture.
    QRectF sourceRect(const QSize &frame) const;
    // The point of the frame, in 0..1 of its width and height, shown at pos.
    QPointF framePointAt(const QRectF &picture, const QPointF &pos) const;
    // Where the frame's point (in 0..1 of its width and height) is shown in picture.
    QPointF picturePointAt(const QRectF &picture, const QPointF &framePoint) const;

private:
    void clampCentre();

    double m_factor = 1.0;
    QPointF m_centre{0.5, 0.5}; // of the shown part, in 0..1 of the frame
};
