#include "exportworker.h"

#include <algorithm>

ExportWorker::ExportWorker(std::vector<Job> jobs, QString folder, QObject *parent)
    : QObject(parent)
    , m_jobs(std::move(jobs))
    , m_folder(std::move(folder))
    , m_results(m_jobs.size())
{
}

ExportWorker::~ExportWorker()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void ExportWorker::start()
{
    if (!m_thread.joinable())
        m_thread = std::thread(&ExportWorker::run, this);
}

void ExportWorker::cancel()
{
    m_cancel = true;
}

const std::vector<ClipExporter::Result> &ExportWorker::results()
{
    // finished() is the worker's last word, so this returns at once.
    if (m_thread.joinable())
        m_thread.join();
    return m_results;
}

ClipExporter::Result ExportWorker::write(const Job &job, const QString &folder,
                                         const std::function<bool(qint64)> &progress)
{
    if (!job.clips.isEmpty())
        return ClipExporter::write(job.clips, folder, job.baseName, progress, job.recorded);
    if (job.replay.kind == PlayItem::Generated)
        return ClipExporter::writeGenerated(job.replay, folder, job.baseName, progress, job.recorded.camera);
    return ClipExporter::writeReplay(job.replay, folder, job.baseName, progress, job.recorded.camera);
}

void ExportWorker::run()
{
    qint64 totalMs = 0;
    for (const Job &job : m_jobs)
        totalMs += std::max<qint64>(job.durationMs, 1);
    qint64 before = 0;
    int told = -1;
    auto tell = [&](qint64 doneMs) {
        const int perMille = int(std::min<qint64>(doneMs * 1000 / totalMs, 1000));
        // Only a change reaches the other thread: a clip has thousands of buffers.
        if (perMille != told) {
            told = perMille;
            emit progressed(perMille);
        }
    };
    for (size_t i = 0; i < m_jobs.size() && !m_cancel; ++i) {
        const Job &job = m_jobs[i];
        auto progress = [&](qint64 ms) {
            tell(before + std::min(ms, job.durationMs));
            return !m_cancel;
        };
        m_results[i] = write(job, m_folder, progress);
        before += std::max<qint64>(job.durationMs, 1);
        tell(before);
    }
    emit finished();
}
