#pragma once

#include <QDateTime>
#include <QString>

// One stretch of recorded video that a record source offers for a channel: a file or
// stream address, a recorder's ONVIF replay, or a picture the source generates itself.
struct PlayItem
{
    enum Kind { Nothing = 0, Generated = 1, Uri = 2, Replay = 3 };

    Kind kind = Nothing;
    QString uri;        // Uri: what GStreamer's uridecodebin opens (file:, rtsp:);
                        // Replay: the recording's replay URI (without login)
    int pattern = 0;    // Generated: the channel's own test picture
    QDateTime start;    // wall-clock time of stream position 0
    QDateTime stop;     // wall-clock end of what the item plays
    QString user;       // Replay: RTSP login; never logged or shown
    QString password;
    qint64 clockOffsetMs = 0; // Replay: the recorder's clock minus ours
    bool reversePlayback = false; // Replay: the recorder replays backwards (negative Scale)

    bool isNull() const { return kind == Nothing || !start.isValid() || !(start < stop); }
};
