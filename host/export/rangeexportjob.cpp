#include "rangeexportjob.h"

#include <QCoreApplication>

ExportQueue::Job RangeExportJob::of(const std::shared_ptr<RangeExport> &range,
                                    const std::vector<RangeExport::Camera> &cameras, const QString &folder,
                                    const QString &keyFolder)
{
    ExportQueue::Job job;
    job.name = range->jobName();
    job.folder = folder;
    job.files = range->plan(cameras);
    // On the queue's thread: hashing the files takes as long as reading them.
    job.finish = [range, keyFolder](const QString &into, const std::vector<ClipExporter::Result> &results) {
        QString error;
        range->writeManifest(into, results, keyFolder, &error);
        if (error.isEmpty())
            return QStringList();
        return QStringList{QCoreApplication::translate("RangeExportJob", "No manifest: %1").arg(error)};
    };
    return job;
}
