/*
 * Writes data to a part file in the target folder, then moves it to its final name. Both names are
 * resolved against one open folder descriptor, so renaming the folder meanwhile does not split the
 * work between two places. The order matters: write, flush, compare identity, publish; a failure
 * at one step skips the later ones.
 */
#include "newfile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno, so it must be called before anything else can overwrite it.
QString systemError(const QString &path)
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
}

// A write may take fewer bytes than asked: of 10 bytes, 4 written leave 6 to go from the fifth on.
// Empty data succeeds without a write.
bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        left -= written;
    }
    return true;
}

// On failure errno is left for the caller, which tells EEXIST from the rest.
bool publish(int folder, const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (::renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean the exclusive rename is unsupported; others, such as a taken
    // name, are final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // File systems without the exclusive rename: a hard link fails where the name is taken.
    if (::linkat(folder, from, folder, to, 0) != 0)
        return false;
    ::unlinkat(folder, from, 0);
    return true;
}

} // namespace

bool NewFile::isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name.size() <= 255;
}

bool NewFile::write(const QString &folder, const QString &name, const QByteArray &data, Access access,
                    QString *error)
{
    const QString path = folder + QLatin1Char('/') + name;
    if (!isPlainName(name)) {
        *error = QStringLiteral("%1: not a file name inside the folder").arg(path);
        return false;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        *error = systemError(folder);
        return false;
    }
    const QByteArray finalName = QFile::encodeName(name);
    const QByteArray partName = QFile::encodeName(QLatin1Char('.') + name + QStringLiteral(".part"));
    // The mode is given at creation, so an OwnerOnly file is at no moment open to others. An
    // existing part name fails here and is left alone.
    const int fd = ::openat(dir, partName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            access == OwnerOnly ? 0600 : 0644);
    if (fd < 0) {
        *error = systemError(folder + QLatin1Char('/') + QFile::decodeName(partName));
        ::close(dir);
        return false;
    }
    bool ok = writeAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        *error = systemError(path);
    // What is published must be the file written, not something put at the part name since.
    struct stat written, named;
    // Device and inode together identify a file. This branch returns without the unlink below,
    // since the part name may now belong to another file.
    if (ok && (::fstat(fd, &written) != 0 || ::fstatat(dir, partName.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
               || written.st_dev != named.st_dev || written.st_ino != named.st_ino)) {
        *error = QStringLiteral("%1: the file was replaced while it was written").arg(path);
        ::close(fd);
        ::close(dir);
        return false;
    }
    ::close(fd);
    if (ok && !publish(dir, partName.constData(), finalName.constData())) {
        *error = errno == EEXIST ? QStringLiteral("%1: already exists; it is left as it is").arg(path)
                                 : systemError(path);
        ok = false;
    }
    // After a successful publish the part name is already gone, so only a failure has one to
    // remove.
    if (!ok)
        ::unlinkat(dir, partName.constData(), 0);
    ::close(dir);
    return ok;
}
