#include "gststartup.h"

#include <QCoreApplication>

#include <gst/gst.h>

bool GstStartup::ensure(QString *error)
{
    static const QString failure = [] {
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
