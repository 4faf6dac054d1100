#pragma once

#include <QVector>

class QPainter;
class QRect;
class QRectF;
class QSize;
class WndPlayback;
class WndZoom;

// Paints one video window: its picture, kept in proportion, its border and the OSD of
// title, clock, state and speed with the notice that applies.
namespace WndPainter {

// cell: inside the window's border. inRecording: the window's time lies in a recording.
void paint(QPainter &painter, const QRect &cell, WndPlayback &wnd, const WndZoom &zoom, bool selected,
           bool inRecording);
// Outlines of the motion search's regions (in 0..1 of the frame) over the picture.
void paintRegions(QPainter &painter, const QRect &picture, const WndZoom &zoom, const QVector<QRectF> &regions);
// Where a frame of that size is drawn in cell.
QRect pictureRect(const QRect &cell, const QSize &frame);

} // namespace WndPainter
