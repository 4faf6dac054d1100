#include "videoexportrun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>

std::pair<QString, QString> VideoExportRun::outcomeOf(const ClipExporter::Result &result)
{
    if (result.ok)
        return {result.file, QString()};
    if (result.error.isEmpty())
        return {QString(), QCoreApplication::translate("VideoExportRun", "cancelled")};
    return {QString(), result.error};
}

void VideoExportRun::run(const std::vector<Job> &jobs, const QString &folder)
{
    m_files.clear();
    m_failures.clear();
    m_outcomes.clear();
    ExportWorker worker(jobs, folder);
    QProgressDialog progress(QCoreApplication::translate("VideoExportRun", "Exporting video..."),
                             QCoreApplication::translate("VideoExportRun", "Cancel"), 0, 1000);
    progress.setWindowTitle(QCoreApplication::translate("VideoExportRun", "Export Video"));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(300);
    // The operator waits in the dialog; the worker's signals reach it queued.
    QEventLoop loop;
    QObject::connect(&worker, &ExportWorker::progressed, &progress, &QProgressDialog::setValue);
    QObject::connect(&worker, &ExportWorker::finished, &loop, &QEventLoop::quit);
    QObject::connect(&progress, &QProgressDialog::canceled, &worker, &ExportWorker::cancel);
    worker.start();
    loop.exec();
    progress.reset();

    m_results = worker.results();
    const std::vector<ClipExporter::Result> &results = m_results;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const ClipExporter::Result &result = results[i];
        m_outcomes.push_back(outcomeOf(result));
        if (result.ok)
            m_files << result.file;
        else
            m_failures << QStringLiteral("%1: %2").arg(jobs[i].label, m_outcomes.back().second);
    }
}
