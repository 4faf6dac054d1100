#pragma once

#include "mouseevents.h"
#include "nvrtimeline.h"
#include "playview.h"
#include "recordings.h"
#include "recordmapfill.h"
#include "recordmgr.h"
#include "zeltypes.h"

#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QTest>

#include <vector>

// Shared helpers of the timeline tests. Every test runs in UTC so that days have 24 hours.
namespace tltest {

const QColor kBk(0x11, 0x22, 0x33);
const QColor kTick(0x00, 0x00, 0xff);
const QColor kHeaderBk(0x40, 0x40, 0x40);
const QColor kHeaderText(0xff, 0xff, 0xff);
const QColor kPointed(0xff, 0xff, 0x00);
const QColor kGroove(0x20, 0x40, 0x60);
const QColor kCanvas(0x00, 0xff, 0xff); // what the widget leaves unpainted

inline QString styleSheet()
{
    return QStringLiteral("NvrTimeline {"
                          " qproperty-bkColor: #112233;"
                          " qproperty-tickMaskColor: #0000ff;"
                          " qproperty-headerBkColor: #404040;"
                          " qproperty-headerTextColor: #ffffff;"
                          " qproperty-pointedTimeColor: #ffff00;"
                          " qproperty-dataGrooveBkColor: #204060; }");
}

inline QDateTime day(int y, int m, int d)
{
    return QDate(y, m, d).startOfDay();
}

// Shows the timeline at the given width with the test colours.
inline void showTimeline(NvrTimeline &timeline, int width = 1120)
{
    timeline.setStyleSheet(styleSheet());
    timeline.resize(width, 132);
    timeline.show();
    timeline.ensurePolished();
}

// The timeline's own painting only, over a canvas colour it never uses.
inline QImage render(NvrTimeline &timeline)
{
    QImage image(timeline.size(), QImage::Format_ARGB32);
    image.fill(kCanvas);
    timeline.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

inline QString colorAt(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y).name();
}

// The x range [first, last] in which row y has the colour; (-1, -1) when nowhere.
inline QPair<int, int> spanOf(const QImage &image, int y, const QColor &color)
{
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixelColor(x, y) == color) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return qMakePair(first, last);
}

using MouseEvents::click;
using MouseEvents::move;
using MouseEvents::press;
using MouseEvents::release;
using MouseEvents::sendMouse;

// Scrolls by dragging the scale, in strokes that stay inside the data area of a
// 1120-pixel timeline. The clock stands still, so no stroke is quick enough for inertia.
inline void dragBy(NvrTimeline &timeline, int pixels)
{
    timeline.setClock([] { return qint64(0); });
    for (int left = pixels; left != 0;) {
        const int d = qBound(-800, left, 800);
        const QPoint from(d > 0 ? 990 : 190, 50);
        press(&timeline, from);
        move(&timeline, from - QPoint(d, 0), Qt::LeftButton);
        release(&timeline, from - QPoint(d, 0));
        left -= d;
    }
}

using RecordMapFill::setRecords;
using Recordings::record;

// Lets window wnd of the view play from time.
inline void playFrom(PlayView &view, int wnd, const QDateTime &time)
{
    view.setSelectedWndIndex(wnd);
    QDateTime target = time;
    ZEL::_NOTIFY_PARAM notify;
    notify.code = ZEL::NotifyPlayFromTime;
    notify.param = &target;
    view.setNotify(&notify);
}

inline const VideoWndInfo *wndInfo(PlayView &view, int wnd)
{
    return static_cast<const VideoWndInfo *>(view.getVideoWndInfo(wnd));
}

} // namespace tltest

#define TIMELINE_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char *argv[])                                                        \
    {                                                                                       \
        qputenv("TZ", "UTC");                                                               \
        QApplication app(argc, argv);                                                       \
        TestClass test;                                                                     \
        return QTest::qExec(&test, argc, argv);                                             \
    }
