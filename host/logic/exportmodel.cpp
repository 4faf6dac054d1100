#include "exportmodel.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

QString isoTime(const QDateTime &time)
{
    return time.toString(Qt::ISODate);
}

QJsonObject taskOf(const VxRecordElementParam &record)
{
    QJsonObject task;
    task.insert(QStringLiteral("name"), record.recordName());
    task.insert(QStringLiteral("start"), isoTime(record.startTime()));
    task.insert(QStringLiteral("stop"), isoTime(record.stopTime()));
    task.insert(QStringLiteral("recordType"), record.recordType);
    task.insert(QStringLiteral("recordSubType"), record.recordSubType);
    return task;
}

// A file name not yet taken in dir, so an earlier export's list is never overwritten.
QString freeFilePath(const QDir &dir, const QString &base)
{
    QString candidate = dir.filePath(base + QStringLiteral(".json"));
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2).json").arg(base).arg(n));
    return candidate;
}

} // namespace

QString ExportModel::taskFileBaseName(const QString &name)
{
    QString base = name.trimmed();
    base.replace(QStringLiteral(".."), QStringLiteral("_"));
    for (QChar &c : base) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return base;
}

bool ExportModel::createExportTasks(const std::vector<VxRecordElementParam> &records,
                                    const QString &name, const QString &path)
{
    const QString base = taskFileBaseName(name);
    if (records.empty() || base.isEmpty() || path.trimmed().isEmpty())
        return false;

    QDir dir(QDir::fromNativeSeparators(path.trimmed()));
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    const QString filePath = freeFilePath(dir, base);
    // The base holds no separators; check anyway that the file lands in the folder.
    if (QFileInfo(filePath).absoluteDir().canonicalPath() != dir.canonicalPath())
        return false;

    QJsonArray tasks;
    for (const VxRecordElementParam &record : records)
        tasks.append(taskOf(record));
    QJsonObject list;
    list.insert(QStringLiteral("name"), name);
    list.insert(QStringLiteral("created"), isoTime(QDateTime::currentDateTime()));
    list.insert(QStringLiteral("destination"), QDir::toNativeSeparators(dir.absolutePath()));
    list.insert(QStringLiteral("tasks"), tasks);

    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QJsonDocument(list).toJson());
    if (!file.commit())
        return false;
    m_lastTaskFile = filePath;
    return true;
}

ExportModel *zelExportModel()
{
    static ExportModel instance;
    return &instance;
}
