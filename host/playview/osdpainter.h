#pragma once

#include <QString>

class QPainter;
class QRect;

// The on-screen display of one video window: title and clock on the top line, state and
// speed on the bottom line, a notice in the middle. Only what fits is drawn, and no text
// overlaps another: a long title is elided, a small window drops the lower lines.
class OsdPainter
{
public:
    struct Texts
    {
        QString title;
        QString clock;
        QString state;
        QString notice;
    };

    static void paint(QPainter &painter, const QRect &cell, const Texts &texts);
};
