#pragma once

#include "motiondetector.h"

#include <QDateTime>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

// Searches recorded clips for motion in regions of the picture: each clip is decoded at a few
// frames a second, scaled down and turned to 8-bit luma inside GStreamer, and fed to a
// MotionDetector. Blocks: for worker threads.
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
    };

    struct Result
    {
        QVector<MotionDetector::Hit> hits; // wall-clock ms
        QStringList skipped;               // "clip: why" for clips that could not be read
        bool cancelled = false;
    };

    // hitFound is called for each hit as it is found (on the calling thread); cancel ends
    // the search soon.
    static Result run(const QVector<Clip> &clips, const Options &options,
                      const std::function<void(const MotionDetector::Hit &)> &hitFound,
                      const std::atomic<bool> *cancel = nullptr);
};
