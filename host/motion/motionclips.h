#pragma once

#include "motionsearch.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

class RecordSource;

// The clips of a camera that a motion search reads: files of a record source that has
// them. The command line and the host window's search take them from here alike.
class MotionClips
{
public:
    // Whether the source's recordings are files a search can read.
    static bool searchable(const RecordSource *source);
    // The channel's clips that touch [from, to), by start; none where the source has no files.
    static QVector<MotionSearch::Clip> of(const RecordSource *source, const QByteArray &channelKey,
                                          const QDateTime &from, const QDateTime &to);
};
