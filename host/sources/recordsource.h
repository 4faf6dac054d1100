#pragma once

#include "playitem.h"
#include "vxchannelparam.h"
#include "vxrecordelementparam.h"
#include "zeltypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Where recordings come from: "the NVRs". Called off the GUI thread, so an
// implementation must not touch widgets and must be safe to call concurrently.
class RecordSource
{
public:
    virtual ~RecordSource();
    virtual std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                         const QDateTime &dayStart,
                                                         __enumVxRecordMode mode) = 0;
    // The recordings of every channel of the day, in the order given, into found; false, with
    // found incomplete, once interrupted says so. By default one channel after the other
    // through recordings(); a source whose channels are on several recorders may ask them at
    // once.
    virtual bool recordingsOfAll(const std::vector<__tagVxChannelParam> &channels, const QDateTime &dayStart,
                                 __enumVxRecordMode mode, const std::function<bool()> &interrupted,
                                 std::vector<std::vector<VxRecordElementParam>> *found);

    // What to play for the channel from time: the stretch of video that holds time or, when
    // none does, the first one after it on that day. Called on the GUI thread, so it must
    // answer quickly. By default there is nothing to play and windows show no video.
    virtual PlayItem playItem(const QByteArray &channelKey, const QDateTime &time);
    // What plays backwards from time: the stretch that holds time or, when none does, the
    // last one before it on that day. By default playItem()'s answer where it has begun by
    // then, which finds a recording that touches the next one but none across a gap.
    virtual PlayItem previousPlayItem(const QByteArray &channelKey, const QDateTime &time);

    // The files that hold recording, in play order, and its channel; empty where the source
    // cannot deliver the media. channel comes in with the key of the recording's channel
    // where the caller knows it (empty otherwise) and goes out filled in. Called on the GUI
    // thread.
    virtual QStringList mediaFiles(const VxRecordElementParam &record, __tagVxChannelParam *channel);

    // For a recording without files: the recorder's replay of it to export, and its channel
    // (in and out as for mediaFiles); nothing by default. Called on the GUI thread.
    virtual PlayItem exportItem(const VxRecordElementParam &record, __tagVxChannelParam *channel);

    // A file of recorded video and when its first frame was recorded and its last one ends.
    struct Clip
    {
        QString path;
        QDateTime start;
        QDateTime stop;
    };
    // The channel's files that hold video between from and to, by start; empty where the
    // source delivers no files (by default). From any thread.
    virtual std::vector<Clip> clipsBetween(const QByteArray &channelKey, const QDateTime &from, const QDateTime &to);

    // Whether the channel has a recording on the local day, for marking days; false where
    // the source cannot tell quickly. Called on the GUI thread.
    virtual bool hasRecordingsOn(const QByteArray &channelKey, const QDate &day);

    // Normal recordings are types 2 and 5, alarm recordings type 1.
    static bool modeAccepts(__enumVxRecordMode mode, int recordType);
};
