#pragma once

#include "clipexporter.h"
#include "exportworker.h"
#include "vxrecordelementparam.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class RecordSource;

// A time range of one or more cameras as one export job: a video file per camera of the
// recordings that cover the range, cut to it without re-encoding, and a signed manifest of
// the job that tells the range. A camera that has no video in the range, or whose source
// does not offer it, is named. The window and the command line share it; they differ only
// in how they show the progress.
class RangeExport
{
public:
    struct Camera
    {
        QByteArray key;
        QString name;
    };

    // A camera's recordings for a source without files, where the caller has them at hand;
    // without it the source is asked for each day of the range, which may wait for an NVR.
    using RecordingsOf = std::function<std::vector<VxRecordElementParam>(const Camera &)>;

    RangeExport(std::shared_ptr<RecordSource> source, const QDateTime &from, const QDateTime &to,
                RecordingsOf recordingsOf = RecordingsOf());

    // Why the range itself cannot be exported, or empty.
    QString rangeError() const;
    // The job's name, from the range: what its files and manifest are named after.
    QString jobName() const;

    // One job per camera that has video in the range; the others go to refused().
    std::vector<ExportWorker::Job> plan(const std::vector<Camera> &cameras);
    // "camera: why" for each camera plan() made no job for.
    QStringList refused() const { return m_refused; }

    // After plan()'s jobs ran into folder, with their results in the jobs' order: the signed
    // manifest of the files written and the range, under the key in keyFolder (empty: the
    // user's). Its path, or empty with why; nothing where no file was written.
    QString writeManifest(const QString &folder, const std::vector<ClipExporter::Result> &results,
                          const QString &keyFolder, QString *error) const;

private:
    // What the manifest tells of a job's source.
    struct Planned
    {
        QString camera;
        QString sourceKind;
        QString source;
        QDateTime first;
        QDateTime last;
    };

    bool planReplay(const Camera &camera, ExportWorker::Job *job, Planned *planned);

    std::shared_ptr<RecordSource> m_source;
    QDateTime m_from;
    QDateTime m_to;
    RecordingsOf m_recordingsOf;
    std::vector<Planned> m_planned;
    QStringList m_refused;
};
