#pragma once

#include <QColor>
#include <QDateTime>
#include <QMetaMethod>
#include <QPixmap>
#include <QPoint>

class PlayView;
class RecordMgr;

// What the row drawers paint from, taken from the timeline once per paint: geometry,
// colours, scale, rows and the pointer.
struct TimelinePaintState
{
    int width = 0;
    // Scale
    int zoomLevel = 0;
    int msPerPixel = 1;
    int scrollOffset = 0;
    QDateTime dayStart;
    QDateTime viewStart;
    // Rows
    int firstWndIndex = 0;
    int selectedWndIndex = -1;
    PlayView *playView = nullptr;
    RecordMgr *recordMgr = nullptr;
    // The record manager's bookmarkTimes(QString,QDate), where it has one.
    QMetaMethod bookmarkTimes;
    // Its motionHits(QString,QDate), where it has one.
    QMetaMethod motionHits;
    // Pointer
    QPoint mousePos;
    bool pressed = false;
    int hoverRow = -1;
    bool syncControl = false;
    // Looks
    QColor tickMaskColor;
    QColor headerBkColor;
    QColor headerTextColor;
    QColor pointedTimeColor;
    QColor dataGrooveBkColor;
    QPixmap playingPositionPixmap;
    QPixmap selectFlagPixmap;

    // The time at a widget x coordinate.
    QDateTime timeAt(int x) const { return timeAt(dayStart, scrollOffset, msPerPixel, x); }
    static QDateTime timeAt(const QDateTime &dayStart, int scrollOffset, int msPerPixel, int x);
    // The pointer line and time are shown: inside the data area and not while dragging.
    bool pointerShown() const;
};
