// Recordings folders: indexing a folder of 10^4 clips on the first start (every clip opened)
// and on the second (durations from the clip index), and the search of one day for a camera
// of 2,000 clips; and the export of 640 x 360 H.264 clips, remuxed, against real time.
//
//   QT_QPA_PLATFORM=offscreen bench_folders [--clips N] [--distinct] [--threads N]
//
// The clips are hard links to one short clip encoded at start, in the motion layout: five
// cameras, one clip every 30 s. --distinct copies it instead, a file of its own each, and
// times reading each clip's first 64 KB on as many threads as the index uses (--threads,
// default 4) against which the first start is measured.

#include "clipexporter.h"
#include "foldersource.h"
#include "gststartup.h"

#include "testclip.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

const int kCameras = 5;
const QDate kDay(2026, 12, 22);

// A camera's clips go on into the following days once one is full.
bool makeFolder(const QString &root, const QString &clip, int clips, bool distinct, QStringList *files)
{
    const int perCamera = clips / kCameras;
    for (int camera = 0; camera < kCameras; ++camera) {
        for (int i = 0; i < perCamera; ++i) {
            const QDateTime at = kDay.startOfDay().addSecs(qint64(i) * 30);
            const QString day = QStringLiteral("%1/cam%2/%3").arg(root).arg(camera).arg(at.date().toString(Qt::ISODate));
            if (at.time() == QTime(0, 0) && !QDir().mkpath(day))
                return false;
            const QString file = day + QLatin1Char('/') + at.toString(QStringLiteral("HH-mm-ss")) + QStringLiteral(".mp4");
            if (distinct ? !QFile::copy(clip, file)
                         : ::link(QFile::encodeName(clip).constData(), QFile::encodeName(file).constData()) != 0)
                return false;
            files->append(file);
        }
    }
    return true;
}

// Milliseconds to read the first 64 KB of every file, on threads threads.
qint64 readHeads(const QStringList &files, int threads)
{
    std::atomic<int> next{0};
    auto work = [&files, &next] {
        std::vector<char> buffer(64 * 1024);
        for (int i = next++; i < files.size(); i = next++) {
            const int fd = ::open(QFile::encodeName(files[i]).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            size_t got = 0;
            while (got < buffer.size()) {
                const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
                if (n <= 0)
                    break;
                got += size_t(n);
            }
            ::close(fd);
        }
    };
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work);
    for (std::thread &thread : pool)
        thread.join();
    return timer.elapsed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption clipsOption(QStringLiteral("clips"), QStringLiteral("Clips in the folder (default 10000)."),
                                         QStringLiteral("N"), QStringLiteral("10000"));
    parser.addOption(clipsOption);
    const QCommandLineOption distinctOption(QStringLiteral("distinct"), QStringLiteral("A copy of the clip each."));
    parser.addOption(distinctOption);
    const QCommandLineOption threadsOption(QStringLiteral("threads"), QStringLiteral("Threads reading clips (default 4)."),
                                           QStringLiteral("N"), QStringLiteral("4"));
    parser.addOption(threadsOption);
    parser.addHelpOption();
    parser.process(app);
    const int clips = qMax(kCameras, parser.value(clipsOption).toInt());
    const bool distinct = parser.isSet(distinctOption);
    const int threads = qMax(1, parser.value(threadsOption).toInt());

    QString error;
    if (!GstStartup::ensure(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    error = TestClip::write(clip, 25, 320, 180);
    const QString root = dir.filePath(QStringLiteral("site"));
    QStringList files;
    if (!error.isEmpty() || !makeFolder(root, clip, clips, distinct, &files)) {
        std::fprintf(stderr, "The folder could not be made. %s\n", qPrintable(error));
        return 1;
    }
    const qint64 headsMs = distinct ? readHeads(files, threads) : -1;
    if (distinct)
        std::printf("the first 64 KB of each clip, %d threads: %lld ms\n", threads, headsMs);
    FolderSource::Options options;
    options.indexPath = dir.filePath(QStringLiteral("index.txt"));
    options.probeThreads = threads;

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
    if (distinct) {
        const qint64 limitMs = clips <= 10000 ? 3000 : qint64(clips) * 3000 / 10000;
        std::printf("first start, %d distinct clips, at most %.0f s | %lld ms: %s\n", clips, double(limitMs) / 1000,
                    firstMs, firstMs <= limitMs ? "met" : "missed");
        const double ratio = double(firstMs) / double(qMax<qint64>(1, headsMs));
        std::printf("first start at most 10 x reading each clip's first 64 KB | %.1f x: %s\n", ratio,
                    ratio <= 10 ? "met" : "missed");
    }
    // Under 1 s for 10^4 clips, and as much more as there are more clips.
    const qint64 secondLimitMs = std::max<qint64>(1000, qint64(clips) / 10);
    std::printf("second start under %.0f s | %lld ms: %s\n", double(secondLimitMs) / 1000, secondMs,
                secondMs < secondLimitMs ? "met" : "missed");
    std::printf("search of one day under 50 ms | %.3f ms: %s\n", searchMs, searchMs < 50 ? "met" : "missed");
    std::printf("export at least 20 x real time | %.0f x: %s\n", ratio, exported.ok && ratio >= 20 ? "met" : "missed");
    return 0;
}
