#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

// What a clip's container says in its header: the video's codec, how long the video plays
// and, where its sample tables say, how far apart its key frames are. Only the header's boxes or elements are read, each bounded in size, so a clip costs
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
        // The longest stretch of the video without a key frame, its start and end included,
        // rounded up; -1 where the header does not say (Matroska, a fragmented MP4).
        qint64 keyFrameGapMs = -1;
        QString error;          // why the clip cannot be exported, empty where it can
    };

    static Info read(const QString &path);
    // device is open for reading and seekable; its position is changed.
    static Info read(QIODevice *device);
};
