#pragma once

#include "exportworker.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

// Writes export video files, one per job, on a worker thread while a progress dialog with
// Cancel shows how far it has come. A cancel stops the file being written and the rest;
// finished files stay.
class VideoExportRun
{
public:
    using Job = ExportWorker::Job;

    // A job's file, or empty with why not ("cancelled" for a cancel).
    static std::pair<QString, QString> outcomeOf(const ClipExporter::Result &result);

    // Runs the jobs into folder; returns when all are done or the operator cancelled.
    void run(const std::vector<Job> &jobs, const QString &folder);

    QStringList files() const { return m_files; }
    // "label: why" for each job that failed or was cancelled.
    QStringList failures() const { return m_failures; }
    // Each job's file, or empty with why not ("cancelled" for a cancel), in the jobs' order.
    std::vector<std::pair<QString, QString>> outcomes() const { return m_outcomes; }
    // Each job's whole result, in the jobs' order.
    std::vector<ClipExporter::Result> results() const { return m_results; }

private:
    std::vector<ClipExporter::Result> m_results;
    std::vector<std::pair<QString, QString>> m_outcomes;
    QStringList m_files;
    QStringList m_failures;
};
