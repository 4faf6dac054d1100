#include "fileexportmodel.h"

#include "exportlog.h"
#include "exportmanifest.h"
#include "exportqueue.h"
#include "installationkey.h"
#include "recordsource.h"
#include "videoexportrun.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGuiApplication>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Name (2)" up to this number; beyond it the folder is taken as unusable.
const int kMaxNameSuffix = 10000;
// Random part file names tried before the folder is taken as unusable.
const int kMaxPartAttempts = 100;

// ISO 8601 with the offset from UTC, so that the two 02:30 of a night when the clocks go
// back stay apart.
QString isoTime(const QDateTime &time)
{
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QJsonObject taskOf(const VxRecordElementParam &record, const __tagVxChannelParam &channel)
{
    QJsonObject task;
    if (!channel.key.isEmpty()) {
        task.insert(QStringLiteral("camera"), channel.name);
        task.insert(QStringLiteral("channel"), QString::fromUtf8(channel.key));
        task.insert(QStringLiteral("channelNo"), channel.channelNo);
        task.insert(QStringLiteral("device"), channel.deviceName);
    }
    task.insert(QStringLiteral("name"), record.recordName());
    task.insert(QStringLiteral("start"), isoTime(record.startTime()));
    task.insert(QStringLiteral("stop"), isoTime(record.stopTime()));
    task.insert(QStringLiteral("recordType"), record.recordType);
    task.insert(QStringLiteral("recordSubType"), record.recordSubType);
    return task;
}

// The folders that creating path adds, deepest first, so that a failed export can take
// them away again.
QStringList missingFolders(const QString &path)
{
    QStringList missing;
    QString at = path;
    while (!QFileInfo::exists(at)) {
        missing << at;
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    return missing;
}

// Closes the file descriptor it holds when it goes.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Closes now and tells whether the last data reached the file; errno on failure.
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// All of data into fd, then onto the disk; false with errno at the first short or failed step.
bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    size_t left = size_t(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, at, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        at += written;
        left -= size_t(written);
    }
    if (::fsync(fd) != 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0)
        return false;
    if (status.st_size != off_t(data.size())) {
        errno = EIO;
        return false;
    }
    return true;
}

// Gives the finished file in folder fd the name to, never replacing an entry of that name
// (a dangling symbolic link included); EEXIST when the name is taken.
bool publish(int folder, const QByteArray &from, const QByteArray &to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without that flag: a hard link is just as exclusive.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

// The task list: each recording with the file written of it or why none was.
QByteArray taskListOf(const std::vector<VxRecordElementParam> &records, const std::vector<__tagVxChannelParam> &channels,
                      const std::vector<std::pair<QString, QString>> &outcomes, const QString &name,
                      const QString &folder)
{
    QJsonArray tasks;
    for (size_t i = 0; i < records.size(); ++i) {
        QJsonObject task = taskOf(records[i], channels[i]);
        if (i < outcomes.size() && !outcomes[i].first.isEmpty())
            task.insert(QStringLiteral("video"), QFileInfo(outcomes[i].first).fileName());
        else if (i < outcomes.size())
            task.insert(QStringLiteral("notExported"), outcomes[i].second);
        tasks.append(task);
    }
    QJsonObject list;
    list.insert(QStringLiteral("name"), name);
    list.insert(QStringLiteral("created"), isoTime(QDateTime::currentDateTime()));
    list.insert(QStringLiteral("destination"), QDir::toNativeSeparators(folder));
    list.insert(QStringLiteral("tasks"), tasks);
    return QJsonDocument(list).toJson();
}

// Writes into a part file created exclusively in the folder and names it only once it is
// complete, so neither a cut-off list nor a write through a link can happen. Both names are
// taken relative to the opened folder and hold no separator: the file cannot land elsewhere.
// 0 with the file's path in written, else the errno of the step that failed.
int writeNewTaskFile(const QString &folder, const QString &base, const QByteArray &content, QString *written)
{
    const Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return errno;

    QByteArray partName;
    Descriptor part;
    for (int attempt = 0; !part.valid(); ++attempt) {
        partName = ".export-" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".part";
        part.reset(::openat(dir.get(), partName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!part.valid() && (errno != EEXIST || attempt == kMaxPartAttempts))
            return errno;
    }

    int error = 0;
    if (!writeAll(part.get(), content) || !part.close())
        error = errno;
    for (int n = 1; error == 0; ++n) {
        const QString fileName = n == 1 ? base + QStringLiteral(".json")
                                        : QStringLiteral("%1 (%2).json").arg(base).arg(n);
        if (publish(dir.get(), partName, QFile::encodeName(fileName))) {
            *written = QDir(folder).filePath(fileName);
            return 0;
        }
        if (errno != EEXIST || n == kMaxNameSuffix)
            error = errno;
    }
    part.reset();
    ::unlinkat(dir.get(), partName.constData(), 0);
    return error;
}

// The signed manifest of the video files written, NAME.manifest.json beside them; its path,
// or empty with why.
QString writeManifestOf(const std::vector<VxRecordElementParam> &records,
                        const std::vector<__tagVxChannelParam> &channels, const std::vector<QStringList> &media,
                        const std::vector<PlayItem> &replays,
                        const std::vector<std::pair<QString, QString>> &outcomes, const QString &base,
                        const QString &folder, const QString &keyFolder, QString *error)
{
    ExportManifest manifest;
    manifest.exported = QDateTime::currentDateTimeUtc();
    manifest.program = (QCoreApplication::applicationName() + QLatin1Char(' ')
                        + QCoreApplication::applicationVersion()).trimmed();
    manifest.host = QSysInfo::machineHostName();
    // A file of recordings that touch is listed once, from its first recording's start to
    // its last one's stop.
    std::map<QString, int> listed;
    for (size_t i = 0; i < outcomes.size() && i < records.size(); ++i) {
        const QString &path = outcomes[i].first;
        if (path.isEmpty())
            continue;
        const auto found = listed.find(path);
        if (found != listed.end()) {
            ExportManifest::File &file = manifest.files[found->second];
            file.lastFrame = std::max(file.lastFrame, records[i].stopTime());
            continue;
        }
        ExportManifest::File file;
        file.name = QFileInfo(path).fileName();
        file.camera = channels[i].name;
        if (!media[i].isEmpty()) {
            file.sourceKind = QStringLiteral("folder");
            file.source = QFileInfo(media[i].first()).absolutePath();
        } else {
            file.sourceKind = QStringLiteral("onvif");
            file.source = QUrl(replays[i].uri).toString(QUrl::RemoveUserInfo);
        }
        file.firstFrame = records[i].startTime();
        file.lastFrame = records[i].stopTime();
        if (!ExportManifest::hashFile(folder, &file, error))
            return QString();
        listed[path] = int(manifest.files.size());
        manifest.files.append(file);
    }
    const auto key = InstallationKey::loadOrCreate(keyFolder.isEmpty() ? InstallationKey::defaultFolder() : keyFolder, error);
    // An earlier export of the same name keeps its manifest: this one takes the next free name.
    if (!key || !manifest.writeNew(folder, *key, base, error))
        return QString();
    return QDir(folder).filePath(ExportManifest::manifestName(manifest.job));
}

bool anyWritten(const std::vector<std::pair<QString, QString>> &outcomes)
{
    return std::any_of(outcomes.begin(), outcomes.end(),
                       [](const std::pair<QString, QString> &outcome) { return !outcome.first.isEmpty(); });
}

} // namespace

QString FileExportModel::taskFileBaseName(const QString &name)
{
    QString base = name.trimmed();
    base.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar &c : base) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return base;
}

bool FileExportModel::fail(Failure failure, const QString &detail)
{
    m_lastFailure = failure;
    m_lastFailureDetail = detail;
    return false;
}

bool FileExportModel::failWithErrno(int error)
{
    const QString detail = QString::fromLocal8Bit(std::strerror(error));
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return fail(Failure::DiskFull, detail);
    case ENAMETOOLONG:
        return fail(Failure::NameTooLong, detail);
    default:
        return fail(Failure::CannotWrite, detail);
    }
}

bool FileExportModel::createExportTasks(const std::vector<VxRecordElementParam> &records,
                                    const QString &name, const QString &path)
{
    m_lastFailure = Failure::None;
    m_lastFailureDetail.clear();
    const QString base = taskFileBaseName(name);
    if (records.empty() || base.isEmpty() || path.trimmed().isEmpty())
        return fail(Failure::NothingToExport);

    const QString folder = QDir::cleanPath(QDir(QDir::fromNativeSeparators(path.trimmed())).absolutePath());
    m_lastVideoFiles.clear();
    m_lastVideoFailures.clear();
    m_lastManifestFile.clear();
    m_lastManifestError.clear();
    std::vector<__tagVxChannelParam> channels(records.size());
    std::vector<QStringList> media(records.size());
    std::vector<PlayItem> replays(records.size());
    const QByteArray key = m_recordsChannel ? m_recordsChannel() : QByteArray();
    for (size_t i = 0; i < records.size(); ++i) {
        channels[i].key = key;
        if (m_source)
            media[i] = m_source->mediaFiles(records[i], &channels[i]);
        if (m_source && media[i].isEmpty())
            replays[i] = m_source->exportItem(records[i], &channels[i]);
    }

    const QStringList created = missingFolders(folder);
    if (!QDir().mkpath(folder))
        return fail(Failure::FolderUnusable);
    // The video first: the list then tells what was written and what was not.
    // With a source that delivers video, a recording without it is named, never passed over.
    std::vector<std::pair<QString, QString>> outcomes;
    if (m_source && m_queue) {
        VideoPlan plan = planVideos(records, channels, media, replays, base);
        if (!plan.jobs.empty()) {
            queueVideos(records, channels, media, replays, std::move(plan), name, base, folder);
            return true;
        }
        m_lastVideoFailures = plan.failures;
        outcomes = plan.outcomes;
    } else if (m_source) {
        outcomes = exportVideos(records, channels, media, replays, base, folder);
    }
    if (!writeTaskFile(folder, base, taskListOf(records, channels, outcomes, name, folder))) {
        for (const QString &added : created)
            QDir().rmdir(added);
        return false;
    }
    if (!m_lastVideoFiles.isEmpty())
        writeManifest(records, channels, media, replays, outcomes, base, folder);
    return true;
}

void FileExportModel::writeManifest(const std::vector<VxRecordElementParam> &records,
                                    const std::vector<__tagVxChannelParam> &channels,
                                    const std::vector<QStringList> &media, const std::vector<PlayItem> &replays,
                                    const std::vector<std::pair<QString, QString>> &outcomes, const QString &base,
                                    const QString &folder)
{
    m_lastManifestFile = writeManifestOf(records, channels, media, replays, outcomes, base, folder,
                                         m_manifestKeyFolder, &m_lastManifestError);
    if (m_lastManifestFile.isEmpty())
        qCWarning(lcExport, "No manifest: %s", qPrintable(m_lastManifestError));
}

void FileExportModel::setQueue(ExportQueue *queue)
{
    m_queue = queue;
}

void FileExportModel::setRecordSource(std::shared_ptr<RecordSource> source)
{
    m_source = std::move(source);
}

namespace {

// A recording's files follow each other from its start on.
void addStarts(ClipExporter::Recorded *recorded, const VxRecordElementParam &record, int files)
{
    for (int i = 0; i < files; ++i)
        recorded->starts.push_back(i == 0 ? record.startTime() : QDateTime());
}

} // namespace

// One job per recording, or per run of a camera's recordings that touch (to the second).
FileExportModel::VideoPlan FileExportModel::planVideos(const std::vector<VxRecordElementParam> &records,
                                                       const std::vector<__tagVxChannelParam> &channels,
                                                       const std::vector<QStringList> &media,
                                                       const std::vector<PlayItem> &replays, const QString &base) const
{
    VideoPlan plan;
    plan.outcomes.resize(records.size());
    std::vector<std::vector<size_t>> &jobRecords = plan.jobRecords;
    std::vector<ExportWorker::Job> &jobs = plan.jobs;
    QByteArray lastKey;
    quint32 lastStop = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const VxRecordElementParam &record = records[i];
        const bool replay = media[i].isEmpty();
        if (replay && replays[i].isNull()) {
            const QString why = QCoreApplication::translate("ExportModel", "its video cannot be exported");
            plan.failures << QStringLiteral("%1: %2").arg(record.recordName(), why);
            plan.outcomes[i].second = why;
            continue;
        }
        const bool joins = m_joinTouching && !jobs.empty() && channels[i].key == lastKey
            && replay == jobs.back().clips.isEmpty() && record.startSecs >= lastStop - 1
            && record.startSecs <= lastStop + 1;
        if (joins) {
            ExportWorker::Job &job = jobs.back();
            job.clips << media[i];
            addStarts(&job.recorded, record, media[i].size());
            if (replay)
                job.replay.stop = std::max(job.replay.stop, replays[i].stop);
            job.durationMs += qint64(record.stopSecs - record.startSecs) * 1000;
            job.label += QStringLiteral(", ") + record.recordName();
            jobRecords.back().push_back(i);
        } else {
            ExportWorker::Job job;
            job.clips = media[i];
            job.recorded.camera = channels[i].name;
            addStarts(&job.recorded, record, media[i].size());
            job.replay = replays[i];
            job.baseName = taskFileBaseName(QStringLiteral("%1_%2_%3").arg(
                base, channels[i].name, record.startTime().toString(QStringLiteral("yyyyMMdd_HHmmss"))));
            job.label = record.recordName();
            job.durationMs = qint64(record.stopSecs - record.startSecs) * 1000;
            jobs.push_back(job);
            jobRecords.push_back({i});
        }
        lastKey = channels[i].key;
        lastStop = record.stopSecs;
    }
    return plan;
}

std::vector<std::pair<QString, QString>> FileExportModel::exportVideos(
    const std::vector<VxRecordElementParam> &records, const std::vector<__tagVxChannelParam> &channels,
    const std::vector<QStringList> &media, const std::vector<PlayItem> &replays, const QString &base,
    const QString &folder)
{
    VideoPlan plan = planVideos(records, channels, media, replays, base);
    std::vector<std::pair<QString, QString>> outcomes = plan.outcomes;
    const std::vector<std::vector<size_t>> &jobRecords = plan.jobRecords;
    m_lastVideoFailures = plan.failures;
    VideoExportRun run;
    run.run(plan.jobs, folder);
    m_lastVideoFiles = run.files();
    m_lastVideoFailures << run.failures();
    const std::vector<std::pair<QString, QString>> ran = run.outcomes();
    for (size_t j = 0; j < ran.size(); ++j) {
        for (size_t i : jobRecords[j])
            outcomes[i] = ran[j];
    }
    if (!m_lastVideoFailures.isEmpty()) {
        for (const QString &failure : m_lastVideoFailures)
            qCWarning(lcExport, "%s", qPrintable(failure));
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QMessageBox::warning(nullptr, QCoreApplication::translate("ExportModel", "Export Video"),
                                 QCoreApplication::translate("ExportModel", "These recordings were not exported:")
                                     + QLatin1Char('\n') + m_lastVideoFailures.join(QLatin1Char('\n')));
    }
    return outcomes;
}

bool FileExportModel::writeTaskFile(const QString &folder, const QString &base, const QByteArray &content)
{
    const int error = writeNewTaskFile(folder, base, content, &m_lastTaskFile);
    return error == 0 || failWithErrno(error);
}

void FileExportModel::queueVideos(const std::vector<VxRecordElementParam> &records,
                                  const std::vector<__tagVxChannelParam> &channels,
                                  const std::vector<QStringList> &media, const std::vector<PlayItem> &replays,
                                  VideoPlan plan, const QString &name, const QString &base, const QString &folder)
{
    ExportQueue::Job job;
    job.name = name;
    job.folder = folder;
    job.files = plan.jobs;
    const QString keyFolder = m_manifestKeyFolder;
    // On the queue's thread, with copies of everything: the model is not touched there.
    job.finish = [records, channels, media, replays, plan, name, base, keyFolder](
                     const QString &into, const std::vector<ClipExporter::Result> &results) {
        std::vector<std::pair<QString, QString>> outcomes = plan.outcomes;
        for (size_t j = 0; j < results.size() && j < plan.jobRecords.size(); ++j) {
            for (size_t i : plan.jobRecords[j])
                outcomes[i] = VideoExportRun::outcomeOf(results[j]);
        }
        QStringList problems = plan.failures;
        QString written;
        const int error = writeNewTaskFile(into, base, taskListOf(records, channels, outcomes, name, into), &written);
        if (error != 0)
            problems << QCoreApplication::translate("ExportModel", "No task list: %1")
                            .arg(QString::fromLocal8Bit(std::strerror(error)));
        QString manifestError;
        if (anyWritten(outcomes)
            && writeManifestOf(records, channels, media, replays, outcomes, base, into, keyFolder, &manifestError).isEmpty())
            problems << QCoreApplication::translate("ExportModel", "No manifest: %1").arg(manifestError);
        return problems;
    };
    m_lastVideoFailures = plan.failures;
    m_lastTaskFile.clear();
    m_queue->enqueue(std::move(job));
}

FileExportModel *FileExportModel::instance()
{
    static FileExportModel model;
    return &model;
}

ExportModel *zelExportModel()
{
    return FileExportModel::instance();
}
