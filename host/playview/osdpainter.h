#pragma once

#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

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

    // Where each text goes and what of it is shown; an empty rectangle for a text left out.
    struct Layout
    {
        Texts shown;
        QRect title;
        QRect clock;
        QRect state;
        QRect notice;
    };

    static Layout layout(const QFontMetrics &metrics, const QRect &cell, const Texts &texts);
    static void paint(QPainter &painter, const QRect &cell, const Texts &texts);
};
