#pragma once

#include "motiondetector.h"

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

// Searches recorded clips for motion in regions of the picture: each clip is decoded at a few
// frames a second, scaled down and turned to 8-bit luma inside GStreamer, and fed to a
// MotionDetector. The clips are searched on worker threads, each by a pipeline of its own;
// run() blocks until they are done.
class MotionSearch
{
public:
    struct Clip
    {
        QString path;
        QDateTime start; // wall-clock time of the clip's first frame
    };

    struct Options
    {
        // In pixels of the recorded picture; empty: the whole picture.
        QVector<QRect> regions;
        MotionDetector::Sensitivity sensitivity = MotionDetector::Medium;
        QDateTime from;
        QDateTime to;
        int samplesPerSecond = 5;
        // Clips searched at once; 0: the machine's cores, at least 4.
        int threads = 0;
    };

    struct Result
    {
        QVector<MotionDetector::Hit> hits; // wall-clock ms
        QStringList skipped;               // "clip: why" for clips that could not be read
        bool cancelled = false;
    };

    // hitFound is called for each hit in time order on the calling thread, as soon as the
    // clips before it are searched. Motion that goes on from a clip into the next one that
    // touches it is one hit. cancel ends the search and its workers soon; no hit is reported
    // after it is set. clipsSearched is called on the calling thread with the number of clips
    // searched so far, in order, after the hits they gave.
    static Result run(const QVector<Clip> &clips, const Options &options,
                      const std::function<void(const MotionDetector::Hit &)> &hitFound,
                      const std::atomic<bool> *cancel = nullptr,
                      const std::function<void(int)> &clipsSearched = nullptr);

    // The elements that decode a clip (filesrc "source") into the analysed pictures, for
    // gst_parse_launch with a sink appended.
    static QByteArray decodeDescription(int samplesPerSecond);
};
