#include "videoexportrun.h"

#include "clipexporter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <atomic>
#include <thread>

void VideoExportRun::run(const std::vector<Job> &jobs, const QString &folder)
{
    m_files.clear();
    m_failures.clear();
    qint64 totalMs = 0;
    for (const Job &job : jobs)
        totalMs += std::max<qint64>(job.durationMs, 1);

    std::atomic<qint64> doneMs(0);
    std::atomic<bool> cancel(false);
    std::atomic<bool> finished(false);
    std::vector<ClipExporter::Result> results(jobs.size());
    std::thread worker([&] {
        qint64 before = 0;
        for (size_t i = 0; i < jobs.size() && !cancel; ++i) {
            auto progress = [&](qint64 ms) {
                doneMs = before + std::min(ms, jobs[i].durationMs);
                return !cancel;
            };
            results[i] = jobs[i].clips.isEmpty()
                ? ClipExporter::writeReplay(jobs[i].replay, folder, jobs[i].baseName, progress)
                : ClipExporter::write(jobs[i].clips, folder, jobs[i].baseName, progress);
            before += std::max<qint64>(jobs[i].durationMs, 1);
            doneMs = before;
        }
        finished = true;
    });

    QProgressDialog progress(QCoreApplication::translate("VideoExportRun", "Exporting video..."),
                             QCoreApplication::translate("VideoExportRun", "Cancel"), 0, 1000);
    progress.setWindowTitle(QCoreApplication::translate("VideoExportRun", "Export Video"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (progress.wasCanceled())
            cancel = true;
        if (finished) {
            loop.quit();
            return;
        }
        progress.setValue(int(doneMs * 1000 / totalMs));
    });
    poll.start(50);
    loop.exec();
    worker.join();
    progress.reset();

    for (size_t i = 0; i < jobs.size(); ++i) {
        const ClipExporter::Result &result = results[i];
        if (result.ok)
            m_files << result.file;
        else if (result.error.isEmpty())
            m_failures << QCoreApplication::translate("VideoExportRun", "%1: cancelled").arg(jobs[i].label);
        else
            m_failures << QStringLiteral("%1: %2").arg(jobs[i].label, result.error);
    }
}
