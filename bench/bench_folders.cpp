// Recordings folders: indexing a folder of 10^4 clips on the first start (every clip opened)
// and on the second (durations from the clip index), and the search of one day for a camera
// of 2,000 clips; and the export of 640 x 360 H.264 clips, remuxed, against real time.
//
//   QT_QPA_PLATFORM=offscreen bench_folders [--clips N]
//
// The clips are hard links to one short clip encoded at start, in the motion layout: five
// cameras, one clip every 30 s.

#include "clipexporter.h"
#include "foldersource.h"
#include "gststartup.h"

#include "testclip.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

namespace {

const int kCameras = 5;
const QDate kDay(2026, 12, 22);

bool makeFolder(const QString &root, const QString &clip, int clips)
{
    const int perCamera = clips / kCameras;
    for (int camera = 0; camera < kCameras; ++camera) {
        const QString day = QStringLiteral("%1/cam%2/%3").arg(root).arg(camera).arg(kDay.toString(Qt::ISODate));
        if (!QDir().mkpath(day))
            return false;
        for (int i = 0; i < perCamera; ++i) {
            const QTime at = QTime(0, 0).addSecs(i * 30);
            const QString file = day + QLatin1Char('/') + at.toString(QStringLiteral("HH-mm-ss")) + QStringLiteral(".mp4");
            if (::link(QFile::encodeName(clip).constData(), QFile::encodeName(file).constData()) != 0)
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
    const QCommandLineOption clipsOption(QStringLiteral("clips"), QStringLiteral("Clips in the folder (default 10000)."),
                                         QStringLiteral("N"), QStringLiteral("10000"));
    parser.addOption(clipsOption);
    parser.addHelpOption();
    parser.process(app);
    const int clips = qMax(kCameras, parser.value(clipsOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    error = TestClip::write(clip, 25, 320, 180);
    const QString root = dir.filePath(QStringLiteral("site"));
    if (!error.isEmpty() || !makeFolder(root, clip, clips)) {
        std::fprintf(stderr, "The folder could not be made. %s\n", qPrintable(error));
        return 1;
    }
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));

    QElapsedTimer timer;
    timer.start();
    FolderSource first({root}, options);
    first.index();
    const qint64 firstMs = timer.elapsed();
    std::printf("first start, %d clips: %lld ms (%d clips opened)\n", clips, firstMs, first.probedCount());

    timer.restart();
    FolderSource second({root}, options);
    second.index();
    const qint64 secondMs = timer.elapsed();
    std::printf("second start: %lld ms (%d clips opened)\n", secondMs, second.probedCount());

    const __tagVxChannelParam camera = second.channels().at(0);
    const int rounds = 200;
    size_t found = 0;
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        found += second.recordings(camera, kDay.startOfDay(), VxRecordAll).size();
    const double searchMs = double(timer.nsecsElapsed()) / 1e6 / rounds;
    std::printf("search of one day, %zu clips: %.3f ms\n", found / rounds, searchMs);

    // Export: ten clips of 10 s into one file.
    const QString big = dir.filePath(QStringLiteral("big.mp4"));
    error = TestClip::write(big, 250, 640, 360);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QStringList clipsToExport;
    for (int i = 0; i < 10; ++i)
        clipsToExport << big;
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);
    timer.restart();
    const ClipExporter::Result exported = ClipExporter::write(clipsToExport, out, QStringLiteral("export"));
    const qint64 exportMs = qMax<qint64>(1, timer.elapsed());
    const double ratio = 100000.0 / double(exportMs);
    std::printf("export of 100 s of 640 x 360 H.264: %lld ms, %.0f x real time%s\n", exportMs, ratio,
                exported.ok ? "" : qPrintable(QStringLiteral(" (failed: %1)").arg(exported.error)));

    std::printf("\ntarget | measured\n");
    std::printf("second start under 1 s | %lld ms: %s\n", secondMs, secondMs < 1000 ? "met" : "missed");
    std::printf("search of one day under 50 ms | %.3f ms: %s\n", searchMs, searchMs < 50 ? "met" : "missed");
    std::printf("export at least 20 x real time | %.0f x: %s\n", ratio, exported.ok && ratio >= 20 ? "met" : "missed");
    return 0;
}
