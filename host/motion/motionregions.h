#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QVector>

// Regions drawn on a window's frame, taken to pixels of the recorded picture. A window's
// frame has the window's size and shows the recorded picture in proportion, centred, with
// black borders where the two differ in shape.
class MotionRegions
{
public:
    // frameRegions in 0..1 of a frame of frameSize. What lies on the borders is cut off; a
    // region wholly on them is left out.
    static QVector<QRect> toRecorded(const QVector<QRectF> &frameRegions, const QSize &frameSize,
                                     const QSize &recorded);
    // Where the recorded picture lies in a frame of frameSize.
    static QRectF pictureIn(const QSize &frameSize, const QSize &recorded);
};
