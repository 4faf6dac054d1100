#include "wndpainter.h"

#include "datetext.h"
#include "osdpainter.h"
#include "playspeed.h"
#include "playview.h"
#include "wndplayback.h"
#include "wndregions.h"
#include "wndzoom.h"

#include <QDateTime>
#include <QPainter>

QRect WndPainter::pictureRect(const QRect &cell, const QSize &frame)
{
    // The picture keeps its aspect ratio, centred in the window; one made for the window's
    // size (give or take the rounding to even sizes) is drawn as it is.
    QSize size = frame;
    const QSize room = cell.size() - size;
    if (room.width() < 0 || room.height() < 0 || (room.width() > 2 && room.height() > 2))
        size.scale(cell.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(cell.center());
    return target;
}

void WndPainter::paintRegions(QPainter &painter, const QRect &picture, const WndZoom &zoom,
                              const QVector<QRectF> &regions)
{
    painter.save();
    painter.setClipRect(picture);
    painter.setPen(QPen(QColor(255, 64, 160), 2));
    painter.setBrush(Qt::NoBrush);
    for (const QRectF &region : regions)
        painter.drawRect(WndRegions::inPicture(QRectF(picture), zoom, region));
    painter.restore();
}

void WndPainter::paint(QPainter &painter, const QRect &cell, WndPlayback &wnd, const WndZoom &zoom, bool selected,
                       bool inRecording)
{
    painter.fillRect(cell, QColor(32, 34, 38));
    const QImage frame = wnd.frame();
    if (!frame.isNull()) {
        const QRect target = pictureRect(cell, frame.size());
        if (zoom.isActive())
            painter.drawImage(QRectF(target), frame, zoom.sourceRect(frame.size()));
        else
            painter.drawImage(target, frame);
        wnd.framePainted();
    }
    painter.setPen(selected ? QColor(80, 170, 255) : QColor(70, 70, 70));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));

    OsdPainter::Texts texts;
    if (wnd.key().isEmpty()) {
        texts.notice = PlayView::tr("No camera");
        OsdPainter::paint(painter, cell, texts);
        return;
    }
    texts.title = wnd.title();
    const qint64 ms = wnd.positionMs();
    if (ms > 0) {
        texts.clock = ZEL::dateTimeText(QDateTime::fromMSecsSinceEpoch(ms));
        if (wnd.isOpen() && !inRecording)
            texts.notice = PlayView::tr("No recording");
    }
    if (!wnd.message().isEmpty())
        texts.notice = wnd.message();
    QString state = PlayView::tr("Stopped");
    if (wnd.isOpen())
        state = wnd.isPaused()   ? PlayView::tr("Paused")
            : wnd.isBackward() ? PlayView::tr("Playing backwards")
                               : PlayView::tr("Playing");
    texts.state = state + QLatin1Char(' ') + ZEL::playSpeedText(wnd.speed());
    if (zoom.isActive())
        texts.state += QStringLiteral("  ") + PlayView::tr("Zoom %1x").arg(zoom.factor(), 0, 'f', 1);
    OsdPainter::paint(painter, cell, texts);
}
