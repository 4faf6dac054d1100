#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

// Recordings folders for tests: clips placed under a root by their relative paths.
namespace RecordingsFolder {

// Copies clip to root/relative, creating the folders; false where that fails.
inline bool place(const QString &root, const QString &relative, const QString &clip)
{
    const QString target = root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile::remove(target);
    return QFile::copy(clip, target);
}

// Writes bytes to root/relative, creating the folders.
inline bool write(const QString &root, const QString &relative, const QByteArray &bytes)
{
    const QString target = root + QLatin1Char('/') + relative;
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile file(target);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace RecordingsFolder
