#pragma once

#include <QtGlobal>

typedef struct _GstElement GstElement;

// The picture a source without video files generates for a channel (the simulated NVR): a
// moving ball on the channel's own colour with the recording's wall-clock time burnt in.
// Played and exported alike.
class GeneratedPicture
{
public:
    static const int kWidth = 480;
    static const int kHeight = 270;
    static const int kFps = 25;

    // Adds source, size and clock overlay to bin, linked; returns the last of them, whose
    // source pad gives the raw picture, or null where an element is missing. frames: how many
    // to make, -1 for no end. startMs: the wall-clock time of the first frame.
    static GstElement *add(GstElement *bin, int pattern, qint64 startMs, qint64 frames);
};
