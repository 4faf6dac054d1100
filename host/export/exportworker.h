#pragma once

#include "clipexporter.h"
#include "playitem.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

// Writes export jobs one after another on a thread of its own and tells how far it has
// come by queued signals: the thread that started it is never polled nor blocked.
class ExportWorker : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        QStringList clips;
        ClipExporter::Recorded recorded; // when the clips were recorded, and by which camera
        PlayItem replay;    // where there are no clips: the recorder's replay to write
        QString baseName;   // the file's name without extension
        QString label;      // what the operator knows the job by
        qint64 durationMs = 0;
    };

    ExportWorker(std::vector<Job> jobs, QString folder, QObject *parent = nullptr);
    // Cancels what is still running and waits for it.
    ~ExportWorker() override;

    void start();
    // The file being written is dropped, the jobs after it are not started.
    void cancel();
    // Once finished() has come: each job's result, in the order of the jobs.
    const std::vector<ClipExporter::Result> &results();
    const std::vector<Job> &jobs() const { return m_jobs; }

    // Writes one job's file into folder, from its clips or its replay; blocks.
    static ClipExporter::Result write(const Job &job, const QString &folder,
                                      const std::function<bool(qint64)> &progress);

signals:
    // Thousandths of the jobs' whole duration written so far.
    void progressed(int perMille);
    void finished();

private:
    void run();

    const std::vector<Job> m_jobs;
    const QString m_folder;
    std::vector<ClipExporter::Result> m_results; // the worker's until it is joined
    std::atomic<bool> m_cancel{false};
    std::thread m_thread;
};
