#pragma once

#include "exportmodel.h"
#include "exportworker.h"
#include "playitem.h"
#include "vxchannelparam.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class ExportQueue;
class RecordSource;

// Turns recordings into export tasks: one task list (JSON) per export in the destination
// folder, which the client's exporter works through. Where the record source delivers the
// recordings' files or a recorder's replay of them, the recordings are also written there as
// video files (remuxed, not re-encoded), named after the export, the camera and the start time.
// The model that zelExportModel() hands out. It is also an object with the reason for
// its last refusal as invokable methods, for callers that ask for them by name.
class FileExportModel : public QObject, public ExportModel
{
    Q_OBJECT

public:
    // Why the last call wrote nothing.
    enum class Failure {
        None,
        NothingToExport, // no records or no name
        FolderUnusable,  // the folder cannot be created
        DiskFull,
        NameTooLong,
        CannotWrite      // anything else the system refused; lastFailureDetail() says what
    };

    // False, with nothing written, for no records, an empty name, or a folder that cannot
    // be created or written. The name only names the file: it cannot place it elsewhere.
    // The file is written whole or not at all, always as a new file: an existing entry of
    // that name, a symbolic link included, is left alone and the next free name is taken.
    bool createExportTasks(const std::vector<VxRecordElementParam> &records, const QString &name,
                           const QString &path) override;

    // The one zelExportModel() gives.
    static FileExportModel *instance();

    // Where the recordings' files and channels come from; null: the task list alone.
    void setRecordSource(std::shared_ptr<RecordSource> source);
    // The key of the channel the recordings handed to the next exports belong to (the file
    // list's: the selected window's camera); the source then looks for them there alone.
    void setRecordsChannel(std::function<QByteArray()> keyOf) { m_recordsChannel = std::move(keyOf); }
    // Where set, the recordings' video is a job of that queue: a call returns once the job is
    // queued, and the job's end (again after a retry of a file) writes the task list and the
    // manifest of what was written by then, as new files. Null: the call writes the video
    // itself with a progress dialog.
    void setQueue(ExportQueue *queue);
    // One video file per run of touching recordings of a camera instead of one per recording.
    void setJoinTouching(bool join) { m_joinTouching = join; }
    bool joinTouching() const { return m_joinTouching; }

    // Where the installation's signing key for the export manifests is; empty: the user's
    // configuration folder.
    void setManifestKeyFolder(const QString &folder) { m_manifestKeyFolder = folder; }
    QString manifestKeyFolder() const { return m_manifestKeyFolder; }
    // The signed manifest of the video files the last call wrote; empty where it wrote none
    // or the manifest could not be written (lastManifestError() says why).
    QString lastManifestFile() const { return m_lastManifestFile; }
    QString lastManifestError() const { return m_lastManifestError; }

    // The video files the last call wrote, and "recording: why" for those it could not.
    QStringList lastVideoFiles() const { return m_lastVideoFiles; }
    QStringList lastVideoFailures() const { return m_lastVideoFailures; }

    // The file name a task list called name gets: separators, "..", control and line
    // break characters and characters that file systems refuse become "_".
    static QString taskFileBaseName(const QString &name);

    // Path of the task list the last successful call wrote; empty where it queued the video.
    QString lastTaskFile() const { return m_lastTaskFile; }
    Failure lastFailure() const { return m_lastFailure; }
    // The same as a number, 0 for none, in the order of Failure.
    Q_INVOKABLE int lastFailureCode() const { return int(m_lastFailure); }
    // The system's words for the last failure; empty where it had none.
    Q_INVOKABLE QString lastFailureDetail() const { return m_lastFailureDetail; }

private:
    // The video files to write for the recordings: the jobs, the recordings each job holds,
    // and for each recording without video why not.
    struct VideoPlan
    {
        std::vector<ExportWorker::Job> jobs;
        std::vector<std::vector<size_t>> jobRecords;
        std::vector<std::pair<QString, QString>> outcomes;
        QStringList failures;
    };

    bool fail(Failure failure, const QString &detail = QString());
    bool failWithErrno(int error);
    bool writeTaskFile(const QString &folder, const QString &base, const QByteArray &content);
    VideoPlan planVideos(const std::vector<VxRecordElementParam> &records,
                         const std::vector<__tagVxChannelParam> &channels, const std::vector<QStringList> &media,
                         const std::vector<PlayItem> &replays, const QString &base) const;
    // Hands the plan's jobs to the queue, with the task list and manifest for their end.
    void queueVideos(const std::vector<VxRecordElementParam> &records,
                     const std::vector<__tagVxChannelParam> &channels, const std::vector<QStringList> &media,
                     const std::vector<PlayItem> &replays, VideoPlan plan, const QString &name, const QString &base,
                     const QString &folder);
    // Every video file written, with its hash, in NAME.manifest.json beside them, signed.
    void writeManifest(const std::vector<VxRecordElementParam> &records,
                       const std::vector<__tagVxChannelParam> &channels, const std::vector<QStringList> &media,
                       const std::vector<PlayItem> &replays,
                       const std::vector<std::pair<QString, QString>> &outcomes, const QString &base,
                       const QString &folder);
    // Writes the recordings' video; for each recording, the file written ("video") or why
    // not ("notExported").
    std::vector<std::pair<QString, QString>> exportVideos(
        const std::vector<VxRecordElementParam> &records, const std::vector<__tagVxChannelParam> &channels,
        const std::vector<QStringList> &media, const std::vector<PlayItem> &replays, const QString &base,
        const QString &folder);

    std::shared_ptr<RecordSource> m_source;
    QPointer<ExportQueue> m_queue;
    std::function<QByteArray()> m_recordsChannel;
    bool m_joinTouching = false;
    QString m_manifestKeyFolder;
    QString m_lastManifestFile;
    QString m_lastManifestError;
    QStringList m_lastVideoFiles;
    QStringList m_lastVideoFailures;

    QString m_lastTaskFile;
    Failure m_lastFailure = Failure::None;
    QString m_lastFailureDetail;
};

