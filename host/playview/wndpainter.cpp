#include "wndpainter.h"

#include "datetext.h"
#include "osdpainter.h"
#include "playspeed.h"
#include "playview.h"
#include "wndplayback.h"

#include <QDateTime>
#include <QPainter>

void WndPainter::paint(QPainter &painter, const QRect &cell, WndPlayback &wnd, bool selected,
                       bool inRecording)
{
    painter.fillRect(cell, QColor(32, 34, 38));
    const QImage frame = wnd.frame();
    if (!frame.isNull()) {
        // The picture keeps its aspect ratio, centred in the window; one made for the window's
        // size (give or take the rounding to even sizes) is drawn as it is.
        QSize size = frame.size();
        const QSize room = cell.size() - size;
        if (room.width() < 0 || room.height() < 0 || (room.width() > 2 && room.height() > 2))
            size.scale(cell.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(cell.center());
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
        state = wnd.isPaused() ? PlayView::tr("Paused") : PlayView::tr("Playing");
    texts.state = state + QLatin1Char(' ') + ZEL::playSpeedText(wnd.speed());
    OsdPainter::paint(painter, cell, texts);
}
