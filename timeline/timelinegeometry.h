#pragma once

#include <QPoint>
#include <QRect>

// Where things lie on the timeline, in widget pixels: named here and nowhere else.
namespace TimelineGeometry {

constexpr int height = 132;
constexpr int headerWidth = 90;  // x of the first pixel of the data area
constexpr int rightMargin = 30;  // width() - 30 is the last pixel of the data area
constexpr int scaleMargins = headerWidth + rightMargin;
constexpr int steps = 12;        // scale steps in the data area
constexpr int pointerRowHeight = 12;
constexpr int rowHeight = 24;    // the scale row and each window row
constexpr int firstWindowRow = 2;
constexpr int lastWindowRow = 5;
constexpr int windowRows = lastWindowRow - firstWindowRow + 1;
constexpr int dataTop = pointerRowHeight + rowHeight / 2; // the pointer counts from here down

// Row 0 is the pointer row, row 1 the scale row, rows 2 to 5 the window rows.
inline QRect rowRect(int row, int width)
{
    if (row == 0)
        return QRect(0, 0, width, pointerRowHeight);
    return QRect(0, pointerRowHeight + rowHeight * (row - 1), width, rowHeight);
}

inline int dataRight(int width)
{
    return width - rightMargin;
}

// The pointer shows a time only here: the lower half of the scale row and the window rows.
inline bool inDataArea(const QPoint &pos, int width)
{
    return pos.x() >= headerWidth && pos.x() <= dataRight(width) && pos.y() >= dataTop;
}

} // namespace TimelineGeometry
