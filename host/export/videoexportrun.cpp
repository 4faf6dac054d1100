#include "videoexportrun.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>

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
        if (result.ok) {
            m_files << result.file;
            m_outcomes.emplace_back(result.file, QString());
        } else if (result.error.isEmpty()) {
            const QString why = QCoreApplication::translate("VideoExportRun", "cancelled");
            m_failures << QStringLiteral("%1: %2").arg(jobs[i].label, why);
            m_outcomes.emplace_back(QString(), why);
        } else {
            m_failures << QStringLiteral("%1: %2").arg(jobs[i].label, result.error);
            m_outcomes.emplace_back(QString(), result.error);
        }
    }
}
