#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>

// A file system of a few kilobytes (tmpfs), mounted for one test so that a full disk is
// real. Mounting needs the right to mount; mounted() says whether it worked.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(int kilobytes)
    {
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + 'k';
        if (!m_dir.isValid())
            m_error = QStringLiteral("no temporary folder");
        else if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs",
                         MS_NOSUID | MS_NODEV | MS_NOEXEC, options.constData()) == 0)
            m_mounted = true;
        else
            m_error = QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString error() const { return m_error; }

    // Takes all but freeBytes of the space with a file named "filler".
    bool leaveFree(qint64 totalBytes, qint64 freeBytes) const
    {
        QFile filler(m_dir.filePath(QStringLiteral("filler")));
        return filler.open(QIODevice::WriteOnly)
            && filler.write(QByteArray(int(totalBytes - freeBytes), 'f')) == totalBytes - freeBytes
            && filler.flush();
    }

    // For table rows whose folder starts with "<full>": a 16 KB file system takes its place
    // (the caller fills it). Null, with the reason, where none can be mounted.
    static std::unique_ptr<SmallFileSystem> fullDiskFor(QString *folder, QString *whyNot)
    {
        auto disk = std::make_unique<SmallFileSystem>(16);
        if (!disk->mounted()) {
            *whyNot = QStringLiteral("a 16 KB tmpfs cannot be mounted here: ") + disk->error();
            return nullptr;
        }
        folder->replace(QLatin1String("<full>"), disk->path());
        return disk;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
