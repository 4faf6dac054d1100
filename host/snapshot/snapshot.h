#pragma once

#include "playitem.h"

#include <QImage>
#include <QString>

// A still of what a window shows, as a PNG at the video's own resolution: the frame is
// decoded again from its file, at the exact position of the one on screen. Where there is
// no file to decode (a recorder's replay, a generated picture) the picture on screen is
// saved as it is. The camera and the frame's time go into the PNG's text chunks.
class Snapshot
{
public:
    struct Request
    {
        PlayItem item;
        qint64 frameMs = 0; // wall-clock time of the frame on screen
        QString camera;
        QImage shown;       // the window's frame, for items without a file
        QString folder;
    };

    // Blocks while the frame is decoded: for worker threads. The path written, or empty
    // with the reason in error.
    static QString save(const Request &request, QString *error);

    // The frame of the file at uri (file:) that is on screen at position ns, at the
    // video's own size.
    static QImage decodeFrame(const QString &uri, qint64 positionNs, QString *error);

    // normal/snapshotPath of params.ini beside the executable, else nvrplayback/ in the
    // user's pictures folder.
    static QString defaultFolder();
    // camera and frame time, in characters every file system takes.
    static QString fileName(const QString &camera, qint64 frameMs);
};
