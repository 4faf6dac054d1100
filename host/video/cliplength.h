#pragma once

#include <QString>
#include <QtGlobal>

class QIODevice;

// How long a clip of a container without an MP4 or Matroska header plays, from what the
// container carries for it: an MPEG transport stream from its first and last program clock
// reference, an AVI from its video stream's header. Reads are bounded (the first and the
// last MiB of a stream, the AVI's header list), so a clip costs a few small reads and no
// pipeline. Lengths only: such clips are not exported (ClipHeader says why).
class ClipLength
{
public:
    enum Container { Unknown, MpegTs, Avi };

    struct Info
    {
        Container container = Unknown;
        QString codec;          // as GStreamer's caps name it; empty where there is no video
        qint64 durationMs = -1; // -1 where the container does not tell it
        QString error;          // why not, where durationMs is -1
    };

    static Info read(const QString &path);
    // device is open for reading and seekable; its position is changed.
    static Info read(QIODevice *device);
};
