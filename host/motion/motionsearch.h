#pragma once

#include "motiondetector.h"
#include "playitem.h"

#include <QByteArray>
#include <QDateTime>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

typedef struct _GstElement GstElement;

// Searches recorded clips for motion in regions of the picture: each clip is sampled at a few
// frames a second, scaled down and turned to 8-bit luma inside GStreamer, and fed to a
// MotionDetector. Where the clip's header says its key frames come at least once a sample
// interval, only key frames are decoded and they are the samples; otherwise every frame is
// decoded and the samples are picked from them. The clips are searched on worker threads, each
// by a pipeline of its own; run() blocks until they are done.
//
// A recorder's recording is searched from its ONVIF replay instead, sent as fast as the
// recorder can ("Rate-Control: no"); where its SDP offers key frames alone, "Frames: intra"
// asks for them and they are the samples, otherwise the decoded frames are picked as for files.
class MotionSearch
{
public:
    struct Clip
    {
        QString path;    // a replay: its URI, which names it
        QDateTime start; // wall-clock time of the clip's first frame; a replay's start
        // Kind Replay: the recorder's replay from replay.start to replay.stop.
        PlayItem replay{};
    };

    struct Options
    {
        // In pixels of the recorded picture; empty: the whole picture.
        QVector<QRect> regions;
        // Where set, regions in 0..1 of a window's frame of frameSize instead, taken to each
        // clip's recorded picture once its decoder tells its size (MotionRegions): a replay's
        // is known no sooner. A clip whose picture they miss is named.
        QVector<QRectF> frameRegions;
        QSize frameSize;
        MotionDetector::Sensitivity sensitivity = MotionDetector::Medium;
        QDateTime from;
        QDateTime to;
        int samplesPerSecond = 5;
        // Clips searched at once; 0: the machine's cores, at least 4, or 2 where NVRs replay them.
        int threads = 0;
    };

    struct Result
    {
        QVector<MotionDetector::Hit> hits; // wall-clock ms
        QStringList skipped;               // "clip: why" for clips that could not be read
        bool cancelled = false;
        int keyFrameClips = 0; // clips (replays too) searched on their key frames alone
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

    // A pipeline that decodes the clip at path (filesrc "source") into the analysed pictures,
    // ending in sink (a description such as "fakesink name=sink"); the element "scale" gets the
    // recorded picture. *keyFramesOnly tells whether only key frames are decoded. workers: the
    // pipelines decoding at once, which share the cores. Null with *error where it cannot be made.
    static GstElement *decodePipeline(const QString &path, int samplesPerSecond, int workers, const QByteArray &sink,
                                      bool *keyFramesOnly, QString *error);
};
