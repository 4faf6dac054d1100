#pragma once

#include "playgrid.h"
#include "playview.h"
#include "testclip.h"

#include <QRect>

// Which frame of a TestClip a play view's window shows on screen.
namespace ShownFrame {

// Where the view paints window index's picture: the cell less its border, the clip's
// aspect ratio kept.
inline QRect pictureRect(PlayView &view, int index)
{
    const int columns = PlayGrid::of(&view)->layoutType() == VxViewLayout4x4 ? 4 : PlayGrid::of(&view)->layoutType() == VxViewLayout2x2 ? 2 : 1;
    const int w = view.width() / columns;
    const int h = view.height() / columns;
    const int cellIndex = PlayGrid::of(&view)->layoutType() == VxViewLayout1x1 ? 0 : index;
    const QRect cell = QRect((cellIndex % columns) * w, (cellIndex / columns) * h, w, h).adjusted(1, 1, -1, -1);
    QSize size = PlayGrid::of(&view)->wndFrame(index).size();
    if (size.isEmpty())
        return QRect();
    size.scale(cell.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(0, 0), size);
    target.moveCenter(cell.center());
    return target;
}

// The frame number window index shows, -1 for none.
inline int of(PlayView &view, int index)
{
    const QRect rect = pictureRect(view, index);
    if (rect.isEmpty())
        return -1;
    return TestClip::readFrame(view.grab().toImage(), rect);
}

} // namespace ShownFrame
