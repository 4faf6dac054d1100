#include "gststartup.h"

#include <QCoreApplication>

#include <gst/gst.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Streaming and decoder threads come and go with every clip a window plays, and glibc gives
// new threads arenas of their own, up to eight per core: what one frees, the next does not
// reuse, and resident memory climbs at every clip change. A few arenas keep it flat. A
// MALLOC_ARENA_MAX set by the user wins.
void limitArenas()
{
#ifdef __GLIBC__
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, 2);
#endif
}

} // namespace

bool GstStartup::ensure(QString *error)
{
    static const QString failure = [] {
        limitArenas();
        GError *err = nullptr;
        if (gst_init_check(nullptr, nullptr, &err))
            return QString();
        const QString text = QString::fromUtf8(err ? err->message : "unknown error");
        if (err)
            g_error_free(err);
        return text;
    }();
    // The players' translations keep the context they were written in.
    if (error)
        *error = failure.isEmpty()
            ? QString()
            : QCoreApplication::translate("VideoPipeline", "GStreamer cannot start: %1").arg(failure);
    return failure.isEmpty();
}

GstClock *GstStartup::clock()
{
    ensure();
    static GstClock *clock = gst_system_clock_obtain();
    return clock;
}

qint64 GstStartup::clockTimeNs()
{
    return qint64(gst_clock_get_time(clock()));
}
