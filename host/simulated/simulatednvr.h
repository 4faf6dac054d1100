#pragma once

#include "recordsource.h"

#include <QDateTime>

#include <functional>

// A stand-in NVR that makes up a plausible day of recordings for any channel. The same
// channel and day always give the same recordings, so a search can be repeated, and the
// same video. Like a real recorder it holds nothing after its clock's now: today ends
// then, later days are empty.
class SimulatedNvr : public RecordSource
{
public:
    // Without video the windows show their OSD only, as with a recorder that lists
    // recordings but cannot replay them.
    enum Media { WithVideo, RecordingsOnly };
    // The recorder's now; replaceable so that tests fix it. Called from search threads.
    using Clock = std::function<QDateTime()>;

    explicit SimulatedNvr(Media media = WithVideo, Clock clock = Clock());

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;
    // A generated moving picture with the recording's wall-clock time burnt in, over every
    // stretch of the day that some recording covers.
    PlayItem playItem(const QByteArray &channelKey, const QDateTime &time) override;
    // The channel's generated picture over the recording, for export; the caller names the
    // channel (its key), since recordings of every channel have the same names.
    PlayItem exportItem(const VxRecordElementParam &record, __tagVxChannelParam *channel) override;

private:
    Media m_media;
    Clock m_clock;
};
