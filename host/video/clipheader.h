#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

// What a clip's container says in its header: the video's codec and how long the video
// plays. Only the header's boxes or elements are read, each bounded in size, so a clip costs
// a few small reads and no pipeline. MP4 (and QuickTime, 3GP) and Matroska (and WebM) are
// read; any other container is refused with the reason.
class ClipHeader
{
public:
    enum Container { Unknown, IsoMedia, Matroska };

    struct Info
    {
        Container container = Unknown;
        // Media type of the video, as GStreamer's caps name it: "video/x-h264", "video/x-h265",
        // "video/mpeg" (MPEG-4 Part 2), "video/x-vp8", ...; empty where there is no video.
        QString codec;
        qint64 durationMs = -1; // of the video track; -1: the header states none
        QString error;          // why the clip cannot be exported, empty where it can
    };

    static Info read(const QString &path);
    // device is open for reading and seekable; its position is changed.
    static Info read(QIODevice *device);
};
