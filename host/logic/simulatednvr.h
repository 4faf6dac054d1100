#pragma once

#include "recordsource.h"

// A stand-in NVR that makes up a plausible day of recordings for any channel. The same
// channel and day always give the same recordings, so a search can be repeated, and the
// same video.
class SimulatedNvr : public RecordSource
{
public:
    // Without video the windows show their OSD only, as with a recorder that lists
    // recordings but cannot replay them.
    enum Media { WithVideo, RecordingsOnly };

    explicit SimulatedNvr(Media media = WithVideo)
        : m_media(media)
    {
    }

    std::vector<VxRecordElementParam> recordings(const __tagVxChannelParam &channel,
                                                 const QDateTime &dayStart,
                                                 __enumVxRecordMode mode) override;
    // A generated moving picture with the recording's wall-clock time burnt in, over every
    // stretch of the day that some recording covers.
    PlayItem playItem(const QByteArray &channelKey, const QDateTime &time) override;

private:
    Media m_media;
};
