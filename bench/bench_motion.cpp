// Motion search over an hour of recordings against decoding the same samples alone.
//
//   bench_motion [--clips N] [--minutes M] [--threads N] [--hd] [--key-interval K]
//
// One clip of 640 x 360 (--hd: 1920 x 1080) H.264 at 25 frames a second (a moving ball), a key
// frame every K frames, is encoded at start and hard-linked N times, back to back. The search
// and a plain pipeline of the same decoding into a fakesink each run the clips on the same
// number of threads, a pipeline a clip.

#include "gststartup.h"
#include "motionsearch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Runs pipeline to its end and frees it; an error's text, empty for none.
QString runToEnd(GstElement *pipeline)
{
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *done = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                  GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    QString why;
    if (GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR) {
        GError *failure = nullptr;
        gst_message_parse_error(done, &failure, nullptr);
        why = QString::fromUtf8(failure ? failure->message : "failed");
        g_clear_error(&failure);
    }
    gst_message_unref(done);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return why;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clipsOption(QStringLiteral("clips"), QStringLiteral("Clips searched (default 6)."),
                                         QStringLiteral("N"), QStringLiteral("6"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Length of a clip (default 10)."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Clips at once (default 4)."),
                                           QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption hdOption(QStringLiteral("hd"), QStringLiteral("1920 x 1080 instead of 640 x 360, clips of 2 min unless --minutes says."));
    const QCommandLineOption keyOption(QStringLiteral("key-interval"), QStringLiteral("Frames from a key frame to the next (default 50)."),
                                       QStringLiteral("K"), QStringLiteral("50"));
    parser.addOptions({clipsOption, minutesOption, threadsOption, hdOption, keyOption});
    parser.addHelpOption();
    parser.process(app);
    const int clips = qMax(1, parser.value(clipsOption).toInt());
    const bool hd = parser.isSet(hdOption);
    const int minutes = qMax(1, parser.isSet(minutesOption) || !hd ? parser.value(minutesOption).toInt() : 2);
    const int keyInterval = qMax(1, parser.value(keyOption).toInt());
    const int width = hd ? 1920 : 640;
    const int height = hd ? 1080 : 360;
    const int threads = qMax(1, parser.value(threadsOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    QElapsedTimer timer;
    timer.start();
    const QByteArray encoding = "videotestsrc pattern=ball num-buffers=" + QByteArray::number(minutes * 60 * 25)
        + " ! video/x-raw,width=" + QByteArray::number(width) + ",height=" + QByteArray::number(height)
        + ",framerate=25/1 ! x264enc speed-preset=ultrafast key-int-max=" + QByteArray::number(keyInterval)
        + " threads=4 ! h264parse ! mp4mux ! filesink name=out";
    GstElement *encoder = gst_parse_launch(encoding.constData(), nullptr);
    if (!encoder) {
        std::fprintf(stderr, "encoding: no pipeline\n");
        return 1;
    }
    GstElement *out = gst_bin_get_by_name(GST_BIN(encoder), "out");
    g_object_set(out, "location", QFile::encodeName(clip).constData(), nullptr);
    gst_object_unref(out);
    error = runToEnd(encoder);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "encoding: %s\n", qPrintable(error));
        return 1;
    }
    const QDateTime start(QDate(2026, 12, 22), QTime(8, 0));
    QVector<MotionSearch::Clip> searched;
    for (int i = 0; i < clips; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(path).constData()) != 0) {
            std::fprintf(stderr, "%s: cannot be linked\n", qPrintable(path));
            return 1;
        }
        searched.append({path, start.addSecs(qint64(i) * minutes * 60)});
    }
    const double recorded = double(clips) * minutes * 60;
    std::printf("%d clips of %d min, %d x %d H.264 at 25 fps, a key frame every %d frames, %.1f MB each, "
                "encoded in %.1f s; %d threads\n",
                clips, minutes, width, height, keyInterval, double(QFileInfo(clip).size()) / 1e6,
                timer.elapsed() / 1000.0, threads);

    MotionSearch::Options options;
    options.threads = threads;
    int hits = 0;
    qint64 hitMs = 0;
    timer.restart();
    const MotionSearch::Result result = MotionSearch::run(searched, options, [&](const MotionDetector::Hit &hit) {
        ++hits;
        hitMs += hit.endMs - hit.startMs;
    });
    const double searchSeconds = timer.elapsed() / 1000.0;
    if (!result.skipped.isEmpty()) {
        std::fprintf(stderr, "skipped: %s\n", qPrintable(result.skipped.join(QStringLiteral("; "))));
        return 1;
    }

    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> workers;
    timer.restart();
    for (int i = 0; i < qMin(threads, clips); ++i) {
        workers.emplace_back([&] {
            for (int index = next++; index < clips; index = next++) {
                bool keyFramesOnly = false;
                QString why;
                GstElement *pipeline = MotionSearch::decodePipeline(searched[index].path, options.samplesPerSecond, threads,
                                                                    "fakesink sync=false", &keyFramesOnly, &why);
                if (pipeline)
                    why = runToEnd(pipeline);
                if (!why.isEmpty()) {
                    std::fprintf(stderr, "decoding: %s\n", qPrintable(why));
                    failed = true;
                }
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    const double decodeSeconds = timer.elapsed() / 1000.0;
    if (failed)
        return 1;

    std::printf("search:      %7.1f s, %6.1f x real time, %d hits over %.0f s, %d of %d clips on key frames alone\n",
                searchSeconds, recorded / searchSeconds, hits, hitMs / 1000.0, result.keyFrameClips, clips);
    std::printf("decode only: %7.1f s, %6.1f x real time\n", decodeSeconds, recorded / decodeSeconds);
    std::printf("search / decode only: %.2f\n", searchSeconds / decodeSeconds);
    return 0;
}
