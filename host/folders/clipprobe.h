#pragma once

#include <QString>

// Reads how long a clip file plays: from its container's header where GStreamer could play
// it (an MP4 whose data is all there, Matroska), from the clock references of a transport
// stream or the stream header of a whole AVI, else with GStreamer's discoverer. Blocks for
// as long as the file takes to open, so it is for worker threads only; safe to call from
// several at once.
class ClipProbe
{
public:
    struct Result
    {
        qint64 durationMs = -1; // -1: not a playable video
        QString error;          // why not, where durationMs is -1
        // The verdict is about the file itself, so it holds as long as the file does; not
        // so where GStreamer could not start, lacks a plug-in or timed out.
        bool aboutTheFile = true;
    };

    static Result probe(const QString &path);
};
