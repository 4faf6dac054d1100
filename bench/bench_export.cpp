// Export of a folder's clips into one file against `ffmpeg -f concat -c copy` of the same
// clips, and what the clips' codec and length checks cost read from the container's header
// and with GStreamer's discoverer.
//
//   bench_export [--clips N] [--seconds S] [--width W] [--height H] [--bitrate KBITS] [--rounds N]
//
// One clip of H.264 with B-frames in MP4 is encoded at start and hard-linked N times. Without
// ffmpeg on the PATH the comparison is skipped and said so.

#include "benchclip.h"
#include "clipdiscoverer.h"
#include "clipexporter.h"
#include "clipheader.h"
#include "gststartup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gst/gst.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A figure of /proc/self/status in MiB: "VmRSS:" now, "VmHWM:" the most since resetPeak().
long statusMiB(const QByteArray &key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLong() / 1024;
    }
    return -1;
}

// Returns the memory held now, from which the next peak is measured.
long resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusMiB("VmRSS:");
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clipsOption(QStringLiteral("clips"), QStringLiteral("Clips exported (default 10)."),
                                         QStringLiteral("N"), QStringLiteral("10"));
    const QCommandLineOption secondsOption(QStringLiteral("seconds"), QStringLiteral("Length of a clip (default 60)."),
                                           QStringLiteral("S"), QStringLiteral("60"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Picture width (default 1920)."),
                                         QStringLiteral("W"), QStringLiteral("1920"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Picture height (default 1080)."),
                                          QStringLiteral("H"), QStringLiteral("1080"));
    const QCommandLineOption bitrateOption(QStringLiteral("bitrate"), QStringLiteral("kbit/s (default 4000)."),
                                           QStringLiteral("KBITS"), QStringLiteral("4000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds of each (default 5)."),
                                          QStringLiteral("N"), QStringLiteral("5"));
    parser.addOptions({clipsOption, secondsOption, widthOption, heightOption, bitrateOption, roundsOption});
    parser.addHelpOption();
    parser.process(app);
    const int clips = qMax(1, parser.value(clipsOption).toInt());
    const int seconds = qMax(1, parser.value(secondsOption).toInt());
    const int width = qMax(16, parser.value(widthOption).toInt());
    const int height = qMax(16, parser.value(heightOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    error = bench::encodeClip(clip, seconds, width, height, qMax(100, parser.value(bitrateOption).toInt()));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QStringList paths;
    QByteArray list;
    for (int i = 0; i < clips; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.mp4").arg(i, 3, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(path).constData()) != 0) {
            std::fprintf(stderr, "%s: cannot be linked\n", qPrintable(path));
            return 1;
        }
        paths << path;
        list += "file '" + QFile::encodeName(path) + "'\n";
    }
    std::printf("%d clips of %d s, %d x %d, %.1f MB each\n", clips, seconds, width, height,
                double(QFileInfo(clip).size()) / 1e6);

    // The checks alone, each way, on the same clips.
    QElapsedTimer timer;
    long before = resetPeak();
    timer.start();
    for (const QString &path : paths)
        ClipHeader::read(path);
    const double headerMs = double(timer.nsecsElapsed()) / 1e6;
    const long headerPeak = statusMiB("VmHWM:") - before;
    before = resetPeak();
    timer.restart();
    for (const QString &path : paths)
        ClipDiscoverer::discover(path);
    const double discovererMs = double(timer.nsecsElapsed()) / 1e6;
    const long discovererPeak = statusMiB("VmHWM:") - before;
    std::printf("codec and length checks: from the header %.1f ms (peak +%ld MiB), with the discoverer %.0f ms "
                "(peak +%ld MiB)\n", headerMs, headerPeak, discovererMs, discovererPeak);

    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QFile listFile(dir.filePath(QStringLiteral("list.txt")));
    if (!listFile.open(QIODevice::WriteOnly) || listFile.write(list) != list.size())
        return 1;
    listFile.close();
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString copied = dir.filePath(QStringLiteral("ffmpeg.mp4"));
    // Rounds take turns, so that both see the same load of a shared machine; medians count.
    std::vector<qint64> exportMs, ffmpegMs;
    long exportPeak = 0;
    for (int round = 0; round < rounds; ++round) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        before = resetPeak();
        timer.restart();
        const ClipExporter::Result exported = ClipExporter::write(paths, out, QStringLiteral("export"));
        exportMs.push_back(qMax<qint64>(1, timer.elapsed()));
        exportPeak = qMax(exportPeak, statusMiB("VmHWM:") - before);
        if (!exported.ok) {
            std::printf("export failed: %s\n", qPrintable(exported.error));
            return 1;
        }
        if (ffmpeg.isEmpty())
            continue;
        QFile::remove(copied);
        QProcess process;
        timer.restart();
        process.start(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("concat"),
                               QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), listFile.fileName(),
                               QStringLiteral("-c"), QStringLiteral("copy"), copied});
        process.waitForFinished(-1);
        ffmpegMs.push_back(qMax<qint64>(1, timer.elapsed()));
        if (process.exitCode() != 0) {
            std::printf("ffmpeg failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
    }
    auto median = [](std::vector<qint64> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("export: %lld ms (median of %d), peak +%ld MiB\n", median(exportMs), rounds, exportPeak);
    if (ffmpeg.isEmpty()) {
        std::printf("ffmpeg is not installed: the comparison with ffmpeg -f concat -c copy is skipped\n");
        return 0;
    }
    const double ratio = double(median(exportMs)) / double(median(ffmpegMs));
    std::printf("ffmpeg -f concat -c copy: %lld ms (median of %d)\n", median(ffmpegMs), rounds);
    std::printf("\ntarget | measured\n");
    std::printf("export within 1.5 x ffmpeg -f concat -c copy | %.2f x: %s\n", ratio, ratio <= 1.5 ? "met" : "missed");
    return 0;
}
