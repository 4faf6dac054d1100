#pragma once

#include <QDateTime>
#include <QString>

// One stretch of recorded video that a record source offers for a channel: a file or
// stream address, or a picture the source generates itself.
struct PlayItem
{
    enum Kind { Nothing = 0, Generated = 1, Uri = 2 };

    Kind kind = Nothing;
    QString uri;        // Uri: what GStreamer's uridecodebin opens (file:, rtsp:)
    int pattern = 0;    // Generated: the channel's own test picture
    QDateTime start;    // wall-clock time of stream position 0
    QDateTime stop;     // wall-clock end of what the item plays

    bool isNull() const { return kind == Nothing || !start.isValid() || !(start < stop); }
};
