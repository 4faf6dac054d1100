/*
 * Works out the picture's place in the frame first, then scales each region to frame pixels, cuts
 * it to that place and stretches it to recorded pixels.
 */
#include "motionregions.h"

#include <QtMath>

QRectF MotionRegions::pictureIn(const QSize &frameSize, const QSize &recorded)
{
    if (frameSize.isEmpty() || recorded.isEmpty())
        return QRectF();
    // An 800x600 frame and a 1920x1080 recording give 800x450 with its top at 75.
    QSizeF size(recorded);
    size.scale(QSizeF(frameSize), Qt::KeepAspectRatio);
    return QRectF(QPointF((frameSize.width() - size.width()) / 2, (frameSize.height() - size.height()) / 2), size);
}

QVector<QRect> MotionRegions::toRecorded(const QVector<QRectF> &frameRegions, const QSize &frameSize,
                                         const QSize &recorded)
{
    QVector<QRect> result;
    const QRectF picture = pictureIn(frameSize, recorded);
    // Empty where either size is, so the divisions below never see a zero.
    if (picture.isEmpty())
        return result;
    const double scaleX = recorded.width() / picture.width();
    const double scaleY = recorded.height() / picture.height();
    for (const QRectF &region : frameRegions) {
        const QRectF inFrame(region.x() * frameSize.width(), region.y() * frameSize.height(),
                             region.width() * frameSize.width(), region.height() * frameSize.height());
        // In that frame a region over the upper half, 0 to 300, is cut to 75 to 300 and becomes
        // rows 0 to 539.
        const QRectF shown = inFrame.normalized() & picture;
        if (shown.isEmpty())
            continue;
        // Outwards to whole pixels: a region never loses the edge it was drawn on.
        const int left = qFloor((shown.left() - picture.left()) * scaleX);
        const int top = qFloor((shown.top() - picture.top()) * scaleY);
        const int right = qCeil((shown.right() - picture.left()) * scaleX);
        const int bottom = qCeil((shown.bottom() - picture.top()) * scaleY);
        // QRect's corners are inclusive, hence the minus one; the intersection drops a pixel that
        // rounding up puts past the edge.
        const QRect pixels = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(), recorded);
        if (!pixels.isEmpty())
            result.append(pixels);
    }
    return result;
}
