#pragma once

#include <QString>
#include <QtGlobal>

typedef struct _GstClock GstClock;

// GStreamer's start-up, done once for every player, exporter and probe, and the clock
// all players run on.
class GstStartup
{
public:
    // False, with the reason, where GStreamer cannot be started.
    static bool ensure(QString *error = nullptr);

    // The system clock; monotonic, so anchors survive changes of the wall clock.
    static GstClock *clock();
    static qint64 clockTimeNs();
};
