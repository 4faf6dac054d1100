#pragma once

#include "playitem.h"

#include <QtGlobal>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;

// What every ONVIF replay over rtspsrc needs: the source set up for the recorder, and the
// recorder's time read from the RTP packets.
class OnvifRtsp
{
public:
    // RTSP clock ranges and ONVIF timestamps count from 1900, our times from 1970.
    static const qint64 kPrimeEpochMs = qint64(2208988800) * 1000;

    // rtspsrc in ONVIF mode over TCP, kept live (1.22 crashes with is-live=false), logged in
    // with the item's user, asking for ONVIF replay on SETUP and PLAY. rateControl false asks
    // the recorder to send as fast as it can ("Rate-Control: no").
    static void configure(GstElement *rtspsrc, const PlayItem &item, bool rateControl);

    // The ONVIF replay header extension's time of an RTP packet, in ns since 1900; -1 where
    // the packet has none.
    static qint64 ntpNs(GstBuffer *rtp);

    // Our clock's ms for a recorder time in ns since 1900.
    static qint64 wallMs(qint64 ntpNs, qint64 clockOffsetMs);
    // The recorder's ns since 1900 for our clock's ms.
    static qint64 rangeNs(qint64 wallMs, qint64 clockOffsetMs);
};
