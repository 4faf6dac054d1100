#include "generatedpicture.h"

#include <gst/gst.h>

#include <iterator>

namespace {

// One background colour per pattern (ARGB), so that channels look different.
const guint kBackgrounds[] = {0xff1f3b66, 0xff66202f, 0xff1f5c37, 0xff665420,
                              0xff3d2166, 0xff1f5f60, 0xff4d4d4d, 0xff66401f};

GstElement *addElement(GstElement *bin, const char *factory)
{
    GstElement *element = gst_element_factory_make(factory, nullptr);
    if (element)
        gst_bin_add(GST_BIN(bin), element);
    return element;
}

} // namespace

GstElement *GeneratedPicture::add(GstElement *bin, int pattern, qint64 startMs, qint64 frames)
{
    GstElement *source = addElement(bin, "videotestsrc");
    GstElement *rawCaps = source ? addElement(bin, "capsfilter") : nullptr;
    GstElement *overlay = rawCaps ? addElement(bin, "timeoverlay") : nullptr;
    if (!overlay)
        return nullptr;
    const int background = qBound(0, pattern, int(std::size(kBackgrounds)) - 1);
    gst_util_set_object_arg(G_OBJECT(source), "pattern", "ball");
    g_object_set(source, "background-color", kBackgrounds[background], "foreground-color", guint(0xffe8e8e8),
                 "num-buffers", gint(frames < 0 ? -1 : qMin<qint64>(frames, G_MAXINT)), nullptr);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, kWidth, "height", G_TYPE_INT, kHeight,
                                        "framerate", GST_TYPE_FRACTION, kFps, 1, nullptr);
    g_object_set(rawCaps, "caps", caps, nullptr);
    gst_caps_unref(caps);
    GDateTime *epoch = g_date_time_new_from_unix_local(startMs / 1000);
    gst_util_set_object_arg(G_OBJECT(overlay), "time-mode", "stream-time");
    gst_util_set_object_arg(G_OBJECT(overlay), "halignment", "center");
    gst_util_set_object_arg(G_OBJECT(overlay), "valignment", "center");
    g_object_set(overlay, "show-times-as-dates", TRUE, "datetime-epoch", epoch, "datetime-format",
                 "%Y-%m-%d %H:%M:%S", "font-desc", "Sans Bold 18", nullptr);
    g_date_time_unref(epoch);
    if (!gst_element_link_many(source, rawCaps, overlay, nullptr))
        return nullptr;
    return overlay;
}
