/*
 * Overwrites the time fields inside an MP4 file that is already written, in place, so no box
 * changes its size or position. stamp() turns the date into seconds of the format's own epoch and
 * starts walk() over the whole file. walk() goes from box to box by their sizes, calls itself for
 * the containers and gives each header it meets to stampHeader(). The count of movie headers is
 * carried through the recursion by pointer and decides at the end whether the file counts as
 * dated.
 */
#include "mp4dates.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// MP4 counts seconds from 1904-01-01 UTC.
const qint64 kSecsFrom1904To1970 = 2082844800;
// The boxes' nesting down to a media header: moov, trak, mdia, mdhd.
const int kMaxDepth = 4;

bool readAt(int fd, qint64 offset, void *data, size_t size)
{
    return ::pread(fd, data, size, off_t(offset)) == ssize_t(size);
}

bool writeAt(int fd, qint64 offset, const void *data, size_t size)
{
    return ::pwrite(fd, data, size, off_t(offset)) == ssize_t(size);
}

// A full box's version, then its creation and modification times, 32 or 64 bits by version.
bool stampHeader(int fd, qint64 body, qint64 end, quint64 secs)
{
    quint8 version = 0;
    if (!readAt(fd, body, &version, 1))
        return false;
    if (version == 1) {
        // After the version byte come three bytes of flags, so the times start 4 bytes into the
        // body; two of 8 bytes need 20 in all.
        if (body + 4 + 16 > end)
            return false;
        uchar times[16];
        qToBigEndian<quint64>(secs, times);
        qToBigEndian<quint64>(secs, times + 8);
        return writeAt(fd, body + 4, times, sizeof times);
    }
    if (body + 4 + 8 > end)
        return false;
    // 32 bits count to 2040: a later time keeps the muxer's rather than fail the export.
    if (secs > 0xffffffffu)
        return true;
    uchar times[8];
    qToBigEndian<quint32>(quint32(secs), times);
    qToBigEndian<quint32>(quint32(secs), times + 4);
    return writeAt(fd, body + 4, times, sizeof times);
}

// Stamps the headers among the boxes from begin to end; counts the movie headers stamped.
bool walk(int fd, qint64 begin, qint64 end, int depth, quint64 secs, int *movies)
{
    for (qint64 at = begin; at + 8 <= end;) {
        uchar head[16];
        if (!readAt(fd, at, head, 8))
            return false;
        // A size of 1 means that the real size follows the type as 64 bits; 0 means that the box
        // reaches to the end.
        qint64 size = qFromBigEndian<quint32>(head);
        qint64 body = at + 8;
        if (size == 1) {
            if (!readAt(fd, at + 8, head + 8, 8))
                return false;
            const quint64 large = qFromBigEndian<quint64>(head + 8);
            // Compared while still unsigned: a value above the signed range would turn negative in
            // the cast.
            if (large > quint64(end - at))
                return false;
            size = qint64(large);
            body = at + 16;
        } else if (size == 0) {
            size = end - at;
        }
        // A size smaller than its own header would keep the loop from moving on.
        if (size < body - at || size > end - at)
            return false;
        const QByteArray type(reinterpret_cast<const char *>(head + 4), 4);
        const qint64 next = at + size;
        if (type == "mvhd" || type == "tkhd" || type == "mdhd") {
            if (!stampHeader(fd, body, next, secs))
                return false;
            if (type == "mvhd")
                ++*movies;
        } else if ((type == "moov" || type == "trak" || type == "mdia") && depth < kMaxDepth) {
            if (!walk(fd, body, next, depth + 1, secs, movies))
                return false;
        }
        at = next;
    }
    return true;
}

} // namespace

bool Mp4Dates::stamp(int fd, const QDateTime &time, QString *error)
{
    struct stat info;
    if (::fstat(fd, &info) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const qint64 secs = time.toSecsSinceEpoch() + kSecsFrom1904To1970;
    int movies = 0;
    // Exactly one movie header must have been met; a negative count means a time before the
    // format's epoch.
    if (secs < 0 || !walk(fd, 0, qint64(info.st_size), 1, quint64(secs), &movies) || movies != 1) {
        *error = QCoreApplication::translate("Mp4Dates", "the written file's headers cannot be dated");
        return false;
    }
    return true;
}
