#pragma once

#include <QSize>
#include <QString>
#include <QtGlobal>

// What GStreamer's discoverer reads of a clip file: whether it opens, its duration and its
// first video stream. Blocks for as long as the file takes to open; for worker threads,
// safe from several at once. GStreamer must have been started (GstStartup).
class ClipDiscoverer
{
public:
    struct Info
    {
        bool read = false;      // the file opened and was understood
        QString error;          // the discoverer's reason, where it gave one
        // Not read for a reason outside the file: a plug-in missing, a time-out, no
        // discoverer; the same file may read well another time.
        bool environmentFault = false;
        bool hasVideo = false;
        qint64 durationNs = -1; // -1: unknown
        QString videoCaps;      // media type of the first video stream, e.g. "video/x-h264"
        int mpegVersion = 0;    // of "video/mpeg"
        QSize videoSize;        // of the first video stream, in pixels; empty: unknown
    };

    static Info discover(const QString &path);
};
