// A time range of several cameras exported as the window and `--export` do, against the
// range's real time: from recordings folders (one-minute clips, the range cut inside a clip
// at both ends), with what hashing and signing the job's manifest adds, and from the test
// NVR's replay without rate control, one camera at a time.
//
//   bench_rangeexport [--cameras N] [--minutes M] [--width W] [--height H] [--bitrate KBITS]
//                     [--rounds N] [--nvr-minutes M]
//
// One clip is encoded at start and hard-linked for every minute of every camera.

#include "benchclip.h"
#include "clipexporter.h"
#include "exportworker.h"
#include "foldersource.h"
#include "gststartup.h"
#include "onvifreplayserver.h"
#include "playitem.h"
#include "rangeexport.h"
#include "testnvrrecording.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

qint64 median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the jobs as the window's export does; false with the first failure printed.
bool runJobs(const std::vector<ExportWorker::Job> &jobs, const QString &folder,
             std::vector<ClipExporter::Result> *results)
{
    ExportWorker worker(jobs, folder);
    QEventLoop loop;
    QObject::connect(&worker, SIGNAL(finished()), &loop, SLOT(quit()));
    worker.start();
    loop.exec();
    *results = worker.results();
    for (const ClipExporter::Result &result : *results) {
        if (!result.ok) {
            std::printf("export failed: %s\n", qPrintable(result.error));
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption camerasOption(QStringLiteral("cameras"), QStringLiteral("Cameras (default 4)."),
                                           QStringLiteral("N"), QStringLiteral("4"));
    const QCommandLineOption minutesOption(QStringLiteral("minutes"), QStringLiteral("Length of the range (default 10)."),
                                           QStringLiteral("M"), QStringLiteral("10"));
    const QCommandLineOption widthOption(QStringLiteral("width"), QStringLiteral("Picture width (default 1920)."),
                                         QStringLiteral("W"), QStringLiteral("1920"));
    const QCommandLineOption heightOption(QStringLiteral("height"), QStringLiteral("Picture height (default 1080)."),
                                          QStringLiteral("H"), QStringLiteral("1080"));
    const QCommandLineOption bitrateOption(QStringLiteral("bitrate"), QStringLiteral("kbit/s (default 4000)."),
                                           QStringLiteral("KBITS"), QStringLiteral("4000"));
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("Rounds of each (default 3)."),
                                          QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption nvrMinutesOption(QStringLiteral("nvr-minutes"),
                                              QStringLiteral("Length of the replayed range (default 2)."),
                                              QStringLiteral("M"), QStringLiteral("2"));
    parser.addOptions({camerasOption, minutesOption, widthOption, heightOption, bitrateOption, roundsOption,
                       nvrMinutesOption});
    parser.addHelpOption();
    parser.process(app);
    const int cameras = qMax(1, parser.value(camerasOption).toInt());
    const int minutes = qMax(1, parser.value(minutesOption).toInt());
    const int rounds = qMax(1, parser.value(roundsOption).toInt());
    const int nvrMinutes = qMax(1, parser.value(nvrMinutesOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    error = bench::encodeClip(clip, 60, qMax(16, parser.value(widthOption).toInt()),
                              qMax(16, parser.value(heightOption).toInt()), qMax(100, parser.value(bitrateOption).toInt()));
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Each camera's clips from 08:00, one a minute longer than the range, which starts half a
    // minute in: both ends fall inside a clip.
    const QString root = dir.filePath(QStringLiteral("site"));
    for (int camera = 0; camera < cameras; ++camera) {
        const QString day = QStringLiteral("%1/cam%2/2026-12-22").arg(root).arg(camera + 1);
        QDir().mkpath(day);
        for (int minute = 0; minute <= minutes; ++minute) {
            const QString path = QStringLiteral("%1/08-%2-00.mp4").arg(day).arg(minute, 2, 10, QLatin1Char('0'));
            if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(path).constData()) != 0) {
                std::fprintf(stderr, "%s: cannot be linked\n", qPrintable(path));
                return 1;
            }
        }
    }
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    auto folders = std::make_shared<FolderSource>(QStringList{root}, options);
    folders->index();
    std::vector<RangeExport::Camera> chosen;
    for (const __tagVxChannelParam &channel : folders->channels())
        chosen.push_back({channel.key, channel.name});
    const QDateTime from(QDate(2026, 12, 22), QTime(8, 0, 30));
    const QDateTime to = from.addSecs(60 * minutes);
    std::printf("%d cameras, a range of %d min of %d x %d at %s kbit/s (clips of %.1f MB)\n", int(chosen.size()), minutes,
                parser.value(widthOption).toInt(), parser.value(heightOption).toInt(),
                qPrintable(parser.value(bitrateOption)), double(QFileInfo(clip).size()) / 1e6);

    // Rounds take turns between the export and the manifest, so that both see the same load.
    std::vector<qint64> exportMs, manifestMs;
    const QString keyFolder = dir.filePath(QStringLiteral("key"));
    for (int round = 0; round < rounds; ++round) {
        const QString out = dir.filePath(QStringLiteral("out%1").arg(round));
        QDir().mkpath(out);
        RangeExport range(folders, from, to);
        const std::vector<ExportWorker::Job> jobs = range.plan(chosen);
        if (jobs.size() != chosen.size()) {
            std::printf("not every camera was planned: %s\n", qPrintable(range.refused().join(QStringLiteral("; "))));
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        std::vector<ClipExporter::Result> results;
        if (!runJobs(jobs, out, &results))
            return 1;
        exportMs.push_back(qMax<qint64>(1, timer.elapsed()));
        timer.restart();
        if (range.writeManifest(out, results, keyFolder, &error).isEmpty()) {
            std::printf("no manifest: %s\n", qPrintable(error));
            return 1;
        }
        manifestMs.push_back(timer.elapsed());
        QDir(out).removeRecursively();
    }
    const double rangeSeconds = 60.0 * minutes;
    const double folderSpeed = rangeSeconds / (double(median(exportMs) + median(manifestMs)) / 1000.0);
    const double hashShare = double(median(manifestMs)) / double(median(exportMs));
    std::printf("folders: export %lld ms, manifest %lld ms (medians of %d)\n", median(exportMs), median(manifestMs),
                rounds);

    // The same clips replayed by the test NVR, one camera's range of nvrMinutes.
    OnvifReplayServer server;
    if (!server.start(&error)) {
        std::printf("test NVR: %s\n", qPrintable(error));
        return 1;
    }
    const qint64 startMs = QDateTime(QDate(2026, 12, 22), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
    TestNvrRecording recording;
    recording.token = QStringLiteral("rec-cam1");
    recording.sourceName = QStringLiteral("cam1");
    for (int minute = 0; minute <= nvrMinutes; ++minute)
        recording.clips.push_back({clip, startMs + minute * 60000, startMs + (minute + 1) * 60000});
    PlayItem item;
    item.kind = PlayItem::Replay;
    item.uri = server.addRecording(recording);
    item.start = QDateTime::fromMSecsSinceEpoch(startMs + 30000);
    item.stop = item.start.addSecs(60 * nvrMinutes);
    std::vector<qint64> replayMs;
    for (int round = 0; round < rounds; ++round) {
        const QString out = dir.filePath(QStringLiteral("nvr%1").arg(round));
        QDir().mkpath(out);
        QElapsedTimer timer;
        timer.start();
        const ClipExporter::Result result =
            ClipExporter::writeReplay(item, out, QStringLiteral("cam1"), std::function<bool(qint64)>(), QStringLiteral("cam1"));
        replayMs.push_back(qMax<qint64>(1, timer.elapsed()));
        if (!result.ok) {
            std::printf("replay export failed: %s\n", qPrintable(result.error));
            return 1;
        }
        QDir(out).removeRecursively();
    }
    const double nvrSpeed = 60.0 * nvrMinutes / (double(median(replayMs)) / 1000.0);
    std::printf("test NVR: %d min of one camera in %lld ms (median of %d)\n", nvrMinutes, median(replayMs), rounds);

    std::printf("\ntarget | measured\n");
    std::printf("folders: the range at least 50 x real time | %.0f x (%.0f x per camera): %s\n", folderSpeed,
                folderSpeed * double(chosen.size()), folderSpeed >= 50 ? "met" : "missed");
    std::printf("hashing and signing at most 10 %% of a folder export | %.1f %%: %s\n", 100 * hashShare,
                hashShare <= 0.10 ? "met" : "missed");
    std::printf("test NVR: at least 5 x real time per camera | %.1f x: %s\n", nvrSpeed, nvrSpeed >= 5 ? "met" : "missed");
    return 0;
}
