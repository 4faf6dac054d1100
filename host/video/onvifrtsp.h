#pragma once

#include "playitem.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <mutex>

typedef struct _GstBuffer GstBuffer;
typedef struct _GstElement GstElement;

// What every ONVIF replay over rtspsrc needs: the source set up for the recorder, and the
// recorder's time read from the RTP packets.
class OnvifRtsp
{
public:
    // RTSP clock ranges and ONVIF timestamps count from 1900, our times from 1970.
    static const qint64 kPrimeEpochMs = qint64(2208988800) * 1000;

    // The login the replay's requests carry: Digest, answered here to a challenge the
    // recorder gave (RtspLoginProbe), and only in requests to the recorder's own host and
    // port. rtspsrc itself never gets the password, so that it cannot answer a Basic
    // challenge. Set on the owner's thread, read on rtspsrc's.
    struct Login
    {
        std::mutex mutex;
        QString host;
        int port = -1;
        QByteArray user;
        QByteArray password;
        QByteArray realm;
        QByteArray nonce;
        QByteArray opaque;
        // Key frames alone are wanted where the recorder offers them (its SDP says
        // "a=x-replay-frames:intra"): PLAY then asks "Frames: intra". Wanted is the owner's,
        // asked is set on rtspsrc's thread once the SDP is read.
        bool intraWanted = false;
        bool intraAsked = false;
    };
    // The SDP attribute by which a recorder offers "Frames: intra".
    static const char kIntraAttribute[];

    // Login for item's user to a Digest challenge.
    static void setDigest(Login *login, const PlayItem &item, const QByteArray &realm, const QByteArray &nonce,
                          const QByteArray &opaque);

    // rtspsrc in ONVIF mode over TCP, kept live (1.22 crashes with is-live=false), with the
    // login's Digest answer, asking for ONVIF replay on SETUP and PLAY. rateControl false
    // asks the recorder to send as fast as it can ("Rate-Control: no").
    static void configure(GstElement *rtspsrc, const PlayItem &item, bool rateControl, Login *login);

    // The last ONVIF time seen on a stream and the RTP time it came with; ended once the
    // recorder marked a packet as the replay's last (the extension's E bit).
    struct PacketClock
    {
        qint64 ntpNs = -1;
        quint32 rtpTime = 0;
        bool ended = false;
    };
    // Gives a writable RTP packet its ONVIF time (ns since 1900) as buffer time and returns
    // it; -1 where there is none. Senders may stamp only a frame's first packet: the others
    // share its RTP time and take its ONVIF time from clock. A packet the recorder marks as
    // a discontinuity (the D bit) is marked so.
    static qint64 stamp(GstBuffer *rtp, PacketClock *clock);

    // Our clock's ms for a recorder time in ns since 1900.
    static qint64 wallMs(qint64 ntpNs, qint64 clockOffsetMs);
    // The recorder's ns since 1900 for our clock's ms.
    static qint64 rangeNs(qint64 wallMs, qint64 clockOffsetMs);
};
