#include "folderscanner.h"

#include "scanreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folders of more entries than this are read only this far.
const int kMaxEntries = 200000;
const int kMaxNameLength = 256;

// \z, not $: $ also matches before a final newline, which a file name may end in.
const QRegularExpression &dayPattern()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})\\z"));
    return re;
}

const QRegularExpression &motionPattern()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2})-(\\d{2})-(\\d{2})\\.([A-Za-z0-9]{1,8})\\z"));
    return re;
}

const QRegularExpression &zelPattern()
{
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{2})-(\\d{2})-(\\d{2})([+-])(\\d{2})(\\d{2})_(\\d{1,2})_(\\d{1,2})\\.([A-Za-z0-9]{1,8})\\z"));
    return re;
}

const QRegularExpression &frigatePattern()
{
    static const QRegularExpression re(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.mp4\\z"));
    return re;
}

bool isVideoExtension(const QString &extension)
{
    static const QSet<QString> known = {
        QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("avi"), QStringLiteral("mov"),
        QStringLiteral("webm"), QStringLiteral("m4v"), QStringLiteral("ts"), QStringLiteral("3gp"),
        QStringLiteral("flv"), QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("swf")};
    return known.contains(extension.toLower());
}

QDate parseDay(const QString &name)
{
    const QRegularExpressionMatch m = dayPattern().match(name);
    if (!m.hasMatch())
        return QDate();
    return QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
}

QFileInfoList entries(const QString &folder, QDir::Filters filters, ScanReport *report)
{
    QDir dir(folder);
    if (!dir.isReadable()) {
        report->note(folder, QStringLiteral("the folder cannot be read"));
        return QFileInfoList();
    }
    QFileInfoList list = dir.entryInfoList(filters | QDir::NoDotAndDotDot, QDir::Name);
    if (list.size() > kMaxEntries) {
        report->note(folder, QStringLiteral("more than %1 entries; the rest are not read").arg(kMaxEntries));
        list = list.mid(0, kMaxEntries);
    }
    return list;
}

// Local date and time to UTC; false, with why, where the day's summer-time change makes the
// time not exist. A time that occurs twice gives both instants, the earlier in utcMs.
// The offset from UTC of a local day, and whether it changes during the day.
struct DayZone
{
    int offset = 0;
    bool changes = true;
};

DayZone zoneOf(const QDate &date)
{
    DayZone zone;
    const QDateTime start(date, QTime(0, 0), Qt::LocalTime);
    const QDateTime end(date.addDays(1), QTime(0, 0), Qt::LocalTime);
    zone.offset = start.offsetFromUtc();
    zone.changes = !start.isValid() || !end.isValid() || end.offsetFromUtc() != zone.offset
        || start.addSecs(12 * 3600).offsetFromUtc() != zone.offset;
    return zone;
}

bool localToUtc(const QDate &date, const QTime &time, const DayZone &zone, qint64 *utcMs, qint64 *laterMs,
                QString *why)
{
    // Most days keep one offset from start to end: no conversion of each time then.
    if (!zone.changes) {
        *utcMs = (QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - zone.offset) * 1000;
        *laterMs = -1;
        return true;
    }
    const QDateTime local(date, time, Qt::LocalTime);
    if (!local.isValid() || local.date() != date || local.time() != time) {
        *why = QStringLiteral("the local time in the name does not exist (summer-time change)");
        return false;
    }
    const qint64 ms = local.toMSecsSinceEpoch();
    for (qint64 shift : {-3600000LL, -1800000LL, 1800000LL, 3600000LL}) {
        const QDateTime other = QDateTime::fromMSecsSinceEpoch(ms + shift);
        if (other.date() == date && other.time() == time) {
            *utcMs = std::min(ms, ms + shift);
            *laterMs = std::max(ms, ms + shift);
            return true;
        }
    }
    *utcMs = ms;
    *laterMs = -1;
    return true;
}

// A folder held open while its files are looked at: each is then found by its name in it,
// not by its whole path from the root.
class OpenFolder
{
public:
    explicit OpenFolder(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Size and modification time straight from the file system: the toolkit's file times are in
// local time, and converting them costs more than the rest of a folder's scan.
void fillFileFacts(const QFileInfo &file, const OpenFolder &folder, FolderScanner::Clip *clip)
{
    clip->path = file.absoluteFilePath();
    struct stat status;
    const int read = folder.fd() >= 0
        ? ::fstatat(folder.fd(), QFile::encodeName(file.fileName()).constData(), &status, 0)
        : ::stat(QFile::encodeName(clip->path).constData(), &status);
    if (read == 0) {
        clip->size = qint64(status.st_size);
        clip->mtimeMs = qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000;
    }
}

// One file of a camera's day folder in the Motion or Zel layout.
bool parseCameraFile(const QFileInfo &file, const QDate &day, const DayZone &zone,
                     FolderScanner::Layout layout, FolderScanner::Clip *clip, QString *why)
{
    const QString name = file.fileName();
    QRegularExpressionMatch m;
    if (layout != FolderScanner::ZelLayout && (m = motionPattern().match(name)).hasMatch()) {
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!time.isValid() || !isVideoExtension(m.captured(4))) {
            *why = time.isValid() ? QStringLiteral("not a video file") : QStringLiteral("the name is no time of day");
            return false;
        }
        if (!localToUtc(day, time, zone, &clip->startMs, &clip->laterStartMs, why))
            return false;
        // Motion detection recorders keep what a motion alarm started.
        clip->recordType = 1;
        clip->recordSubType = 1;
        return true;
    }
    if (layout != FolderScanner::MotionLayout && (m = zelPattern().match(name)).hasMatch()) {
        const QTime time(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const int offsetMinutes = m.captured(5).toInt() * 60 + m.captured(6).toInt();
        if (!time.isValid() || m.captured(6).toInt() > 59 || offsetMinutes > 18 * 60) {
            *why = QStringLiteral("the name is no time of day");
            return false;
        }
        if (!isVideoExtension(m.captured(9))) {
            *why = QStringLiteral("not a video file");
            return false;
        }
        const int offsetSecs = (m.captured(4) == QLatin1String("-") ? -60 : 60) * offsetMinutes;
        clip->startMs = (QDateTime(day, time, Qt::UTC).toSecsSinceEpoch() - offsetSecs) * 1000;
        clip->recordType = m.captured(7).toInt();
        clip->recordSubType = m.captured(8).toInt();
        return true;
    }
    *why = isVideoExtension(file.suffix()) ? QStringLiteral("the name does not give a start time")
                                            : QStringLiteral("not a video file");
    return false;
}

void scanCameraLayout(const QString &root, FolderScanner::Layout layout, ScanReport *report,
                      std::vector<FolderScanner::Clip> *clips)
{
    for (const QFileInfo &camera : entries(root, QDir::Dirs, report)) {
        if (!FolderScanner::isCameraName(camera.fileName())) {
            report->note(root, QStringLiteral("a folder name that cannot name a camera"));
            continue;
        }
        for (const QFileInfo &dayFolder : entries(camera.absoluteFilePath(), QDir::Dirs | QDir::Files, report)) {
            const QDate day = parseDay(dayFolder.fileName());
            if (!dayFolder.isDir() || !day.isValid()) {
                report->note(camera.absoluteFilePath(), QStringLiteral("not a day folder (YYYY-MM-DD)"));
                continue;
            }
            const DayZone zone = zoneOf(day);
            const OpenFolder open(dayFolder.absoluteFilePath());
            for (const QFileInfo &file : entries(dayFolder.absoluteFilePath(), QDir::Files, report)) {
                FolderScanner::Clip clip;
                QString why;
                if (!parseCameraFile(file, day, zone, layout, &clip, &why)) {
                    report->note(dayFolder.absoluteFilePath(), why);
                    continue;
                }
                clip.camera = camera.fileName();
                fillFileFacts(file, open, &clip);
                clips->push_back(clip);
            }
        }
    }
}

void scanFrigateLayout(const QString &root, ScanReport *report, std::vector<FolderScanner::Clip> *clips)
{
    for (const QFileInfo &dayFolder : entries(root, QDir::Dirs, report)) {
        const QDate day = parseDay(dayFolder.fileName());
        if (!day.isValid()) {
            report->note(root, QStringLiteral("not a day folder (YYYY-MM-DD)"));
            continue;
        }
        for (const QFileInfo &hourFolder : entries(dayFolder.absoluteFilePath(), QDir::Dirs, report)) {
            bool ok = false;
            const int hour = hourFolder.fileName().toInt(&ok);
            if (!ok || hourFolder.fileName().size() != 2 || hour > 23) {
                report->note(dayFolder.absoluteFilePath(), QStringLiteral("not an hour folder (HH)"));
                continue;
            }
            for (const QFileInfo &camera : entries(hourFolder.absoluteFilePath(), QDir::Dirs, report)) {
                if (!FolderScanner::isCameraName(camera.fileName())) {
                    report->note(hourFolder.absoluteFilePath(), QStringLiteral("a folder name that cannot name a camera"));
                    continue;
                }
                const OpenFolder open(camera.absoluteFilePath());
                for (const QFileInfo &file : entries(camera.absoluteFilePath(), QDir::Files, report)) {
                    const QRegularExpressionMatch m = frigatePattern().match(file.fileName());
                    const QTime time = m.hasMatch() ? QTime(hour, m.captured(1).toInt(), m.captured(2).toInt()) : QTime();
                    if (!time.isValid()) {
                        report->note(camera.absoluteFilePath(), isVideoExtension(file.suffix())
                                         ? QStringLiteral("the name does not give a start time")
                                         : QStringLiteral("not a video file"));
                        continue;
                    }
                    FolderScanner::Clip clip;
                    clip.camera = camera.fileName();
                    clip.startMs = QDateTime(day, time, Qt::UTC).toMSecsSinceEpoch();
                    fillFileFacts(file, open, &clip);
                    clips->push_back(clip);
                }
            }
        }
    }
}

} // namespace

bool FolderScanner::parseLayout(const QString &name, Layout *layout)
{
    static const QList<QPair<QString, Layout>> names = {
        {QStringLiteral("auto"), AutoLayout}, {QStringLiteral("motion"), MotionLayout},
        {QStringLiteral("frigate"), FrigateLayout}, {QStringLiteral("zel"), ZelLayout}};
    for (const auto &entry : names) {
        if (entry.first == name) {
            *layout = entry.second;
            return true;
        }
    }
    return false;
}

FolderScanner::Layout FolderScanner::detect(const QString &root)
{
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : folders) {
        if (parseDay(name).isValid())
            return FrigateLayout;
    }
    return AutoLayout;
}

QString FolderScanner::zelFileName(const QDateTime &start, int recordType, int recordSubType,
                                   const QString &extension)
{
    const QDateTime local = start.toLocalTime();
    const int offset = local.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    return QStringLiteral("%1%2%3%4_%5_%6.%7")
        .arg(local.time().toString(QStringLiteral("HH-mm-ss")))
        .arg(sign)
        .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
        .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'))
        .arg(recordType)
        .arg(recordSubType)
        .arg(extension);
}

QString FolderScanner::dayFolderName(const QDateTime &start)
{
    return start.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::vector<FolderScanner::Clip> FolderScanner::scan(const QString &root, Layout layout, ScanReport *report)
{
    std::vector<Clip> clips;
    if (layout == AutoLayout)
        layout = detect(root);
    if (layout == FrigateLayout)
        scanFrigateLayout(root, report, &clips);
    else
        scanCameraLayout(root, layout, report, &clips);
    return clips;
}

bool FolderScanner::isCameraName(const QString &name)
{
    if (name.isEmpty() || name.size() > kMaxNameLength || name.trimmed() != name)
        return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}
