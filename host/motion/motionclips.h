#pragma once

#include "motionsearch.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

class RecordSource;

// The clips of a camera that a motion search reads: files of a record source that has them,
// or an ONVIF NVR's replays of the recording's spans with data. The command line and the host
// window's search take them from here alike.
class MotionClips
{
public:
    // Whether the source's recordings are files or replays a search can read.
    static bool searchable(const RecordSource *source);
    // The channel's clips that touch [from, to), by start; none where the source has neither.
    // An NVR's are those of the days it has searched, and begin a little before from, where
    // there is recording, for the detector's first samples.
    static QVector<MotionSearch::Clip> of(RecordSource *source, const QByteArray &channelKey,
                                          const QDateTime &from, const QDateTime &to);
};
